#pragma once

#include "app/service/workshopskin.h"
#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

#include <QVariantList>

// The Workshop detail sheet's state: the heart and count (changed at once, then as the service
// answers), the video loop, the pick for the browser, the note line and the report.
class WorkshopDetailState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // The skin from the feed (a WorkshopSkin).
    Q_PROPERTY(QVariant item READ itemValue WRITE setItemValue NOTIFY itemChanged REQUIRED)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString creator READ creator NOTIFY itemChanged)
    Q_PROPERTY(bool liked READ liked WRITE setLiked NOTIFY likedChanged)
    Q_PROPERTY(double likes READ likesValue WRITE setLikesValue NOTIFY likesChanged)
    // The loop to play (a LoopVideoView's source) and the URL to switch to once should it fail;
    // empty while there is none to play.
    Q_PROPERTY(QString videoUrl READ videoUrl NOTIFY videoChanged)
    Q_PROPERTY(QString videoFallbackUrl READ videoFallbackUrl NOTIFY videoChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(bool reported READ reported NOTIFY reportedChanged)
    Q_PROPERTY(bool onChart READ onChart NOTIFY onChartChanged)
    Q_PROPERTY(QString chartButtonTitle READ chartButtonTitle NOTIFY chartButtonTitleChanged)
    Q_PROPERTY(QString byline READ byline NOTIFY itemChanged)
    // The poster, when its URL is one to load.
    Q_PROPERTY(QUrl posterUrl READ posterUrl NOTIFY itemChanged)
    // [{code, label}] in menu order.
    Q_PROPERTY(QVariantList reportReasons READ reportReasons CONSTANT)

public:
    explicit WorkshopDetailState(QObject *parent = nullptr);
    ~WorkshopDetailState() override;

    [[nodiscard]] WorkshopSkin item() const { return m_item; }
    void setItem(const WorkshopSkin &item);
    [[nodiscard]] QVariant itemValue() const { return QVariant::fromValue(m_item); }
    void setItemValue(const QVariant &item) { setItem(item.value<WorkshopSkin>()); }
    [[nodiscard]] QString title() const { return m_item.title; }
    [[nodiscard]] QString creator() const { return m_item.creator; }
    [[nodiscard]] double likesValue() const { return double(m_likes); }
    void setLikesValue(double likes) { setLikes(qint64(likes)); }
    [[nodiscard]] bool liked() const { return m_liked; }
    void setLiked(bool liked);
    [[nodiscard]] qint64 likes() const { return m_likes; }
    void setLikes(qint64 likes);
    [[nodiscard]] QString videoUrl() const { return m_videoUrl; }
    [[nodiscard]] QString videoFallbackUrl() const { return m_videoFallbackUrl; }
    [[nodiscard]] bool sent() const { return m_sent; }
    [[nodiscard]] QString note() const { return m_note; }
    [[nodiscard]] bool reported() const { return m_reported; }
    [[nodiscard]] bool onChart() const;
    [[nodiscard]] QString chartButtonTitle() const;
    [[nodiscard]] QString byline() const;
    [[nodiscard]] QUrl posterUrl() const;
    [[nodiscard]] static QVariantList reportReasons();

    // Signed in only: asks the service for the item and gives its video to play.
    Q_INVOKABLE void startVideo();
    // No video from now on, also when the service answers after this.
    Q_INVOKABLE void stopVideo();
    // Optimistic: heart and count change at once, then follow the service's answer.
    Q_INVOKABLE void toggleLike();
    Q_INVOKABLE void useOnChart();
    Q_INVOKABLE void sendReport(const QString &code);

Q_SIGNALS:
    void itemChanged();
    void likedChanged();
    void likesChanged();
    void videoChanged();
    void sentChanged();
    void noteChanged();
    void reportedChanged();
    void onChartChanged();
    void chartButtonTitleChanged();
    // A like change the service confirmed (QML: onLike).
    void like(const QString &id, bool liked, qint64 likes);

protected:
    void sessionReplaced() override;

private:
    QCoro::Task<> runStartVideo();
    QCoro::Task<> runToggleLike();
    QCoro::Task<> runSendReport(QString code);
    void setNote(const QString &note);

    WorkshopSkin m_item;
    bool m_liked = false;
    qint64 m_likes = 0;
    void setVideo(const QString &url, const QString &fallback);

    QString m_videoUrl;
    QString m_videoFallbackUrl;
    bool m_stopped = false;
    // A pick the record does not hold was not sent: the sheet says only what happened.
    void pickFailed(Session::RecordWrite operation);
    bool m_sent = false;
    bool m_sending = false;
    bool m_sendFailed = false;
    QString m_note;
    bool m_reported = false;
};
