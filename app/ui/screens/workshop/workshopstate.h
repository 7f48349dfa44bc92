#pragma once

#include "app/ui/screens/screenstate.h"
#include "app/ui/screens/workshop/workshopfeedmodel.h"

#include <QUrl>

// The Workshop screen's state: the sort, the feed and the liked set (in `feed`), the load and
// which body the screen shows. `loading` is the base's busy flag, `error` the last failed
// load's message.
class WorkshopState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY sortChanged)
    Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
    Q_PROPERTY(WorkshopFeedModel *feed READ feed CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString submissionText READ submissionText CONSTANT)
    Q_PROPERTY(QUrl submissionUrl READ submissionUrl CONSTANT)

public:
    enum class Body { Error, Grid, Placeholders };
    Q_ENUM(Body)

    explicit WorkshopState(QObject *parent = nullptr);
    ~WorkshopState() override;

    [[nodiscard]] QString sort() const { return m_sort; }
    // A change of sort cancels the running load and starts one for the new value.
    void setSort(const QString &sort);
    [[nodiscard]] WorkshopFeedModel *feed() { return &m_feed; }
    [[nodiscard]] Body body() const;
    // "Submit your own skin on HOST" and the service's submission page.
    [[nodiscard]] static QString submissionText();
    [[nodiscard]] static QUrl submissionUrl();

    // Loads the feed for the current sort, then the liked set when signed in. The grid keeps
    // its tiles meanwhile. Resolves when this run ends (or was cancelled by a sort change).
    QCoro::Task<> load();
    // For QML: load(), and `loaded` when it ended.
    Q_INVOKABLE void reload();
    // A like change the service confirmed.
    Q_INVOKABLE void recordLike(const QString &id, bool liked, qint64 count);

Q_SIGNALS:
    void sortChanged();
    void bodyChanged();
    // One load run ended (also when a newer run cancelled it).
    void loaded();

protected:
    void sessionReplaced() override;

private:
    WorkshopFeedModel m_feed;
    // The last sort chosen, on any earlier run too.
    QString m_sort;
    quint64 m_generation = 0;
};
