#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickWebEngineProfile;

// Tells the preview page which skin to show. While the page loads it only remembers the last
// id asked for; once the page has finished loading it shows that id, and from then on every
// request is sent at once, an unchanged id included. It never keeps the web view alive and
// sends nothing once the view is gone.
class LiveSkinCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The web view (anything with runJavaScript(string)); held weakly.
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString want READ want NOTIFY wantChanged)
    // The page to load, empty when there is none to load.
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    Q_PROPERTY(bool hasPage READ hasPage CONSTANT)
    // The shared profile (a WebEngineProfile), typed QObject so that the module's type
    // information does not pull in Qt WebEngine's.
    Q_PROPERTY(QObject *profile READ profileObject CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] QObject *view() const { return m_view; }
    void setView(QObject *view);
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] QString want() const { return m_want; }
    [[nodiscard]] static QUrl pageUrl();
    [[nodiscard]] static bool hasPage() { return !pageUrl().isEmpty(); }
    [[nodiscard]] static QQuickWebEngineProfile *profile();
    [[nodiscard]] static QObject *profileObject();

    Q_INVOKABLE void show(const QString &id);
    // The page's navigation finished (loaded successfully).
    Q_INVOKABLE void navigationFinished();

    // "window.lvShow && window.lvShow(<id as a string literal>)".
    [[nodiscard]] static QString script(const QString &id);
    // The id as a double-quoted script string literal that evaluates to exactly the id.
    [[nodiscard]] static QString stringLiteral(const QString &id);

Q_SIGNALS:
    void viewChanged();
    void readyChanged();
    void wantChanged();

private:
    QPointer<QObject> m_view;
    bool m_ready = false;
    QString m_want;
};

// What the preview can use here, for QML: LiveSkinSupport.webViewCanStart (LiveSkinWeb's
// webViewCanStart()).
class LiveSkinSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool webViewCanStart READ webViewCanStart CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] static bool webViewCanStart();
    // Starts the web engine with the previews' shared profile ahead of the first view, where a
    // view can start (the user pressed a tile, whose click opens one); later calls do nothing.
    Q_INVOKABLE static void prepare();
};
