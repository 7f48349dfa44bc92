#pragma once

#include <QObject>
#include <QString>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

// The Safari functions (app/session/safari.h) for QML, as the singleton `Safari` of the module
// Lumavesper.Session:
//   Safari.chartPageURL, Safari.mediaPageURL, Safari.extensionIdentifier  (constant strings)
//   Safari.registerAppBundle()              when a window's content appears
//   Safari.openSafariExtensionSettings()    returns at once; a failure shows the help alert
//   Safari.openInSafari(url)
// The help alert: the window that hosts the modal dialog calls Safari.presentAlerts() once
// (say in Component.onCompleted), shows the dialog on alertRequested(title, body) and calls
// Safari.alertClosed() when the user closes it. Until presentAlerts() is called, or after the
// singleton is gone, no alert is shown; the latest bridge to call presentAlerts() shows them, and
// an older one going away leaves it alone.
class SafariBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Safari)
    QML_SINGLETON
    Q_PROPERTY(QString chartPageURL READ chartPageURL CONSTANT)
    Q_PROPERTY(QString mediaPageURL READ mediaPageURL CONSTANT)
    Q_PROPERTY(QString extensionIdentifier READ extensionIdentifier CONSTANT)

public:
    explicit SafariBridge(QObject *parent = nullptr);
    ~SafariBridge() override;

    [[nodiscard]] QString chartPageURL() const;
    [[nodiscard]] QString mediaPageURL() const;
    [[nodiscard]] QString extensionIdentifier() const;

    Q_INVOKABLE void registerAppBundle();
    Q_INVOKABLE void openSafariExtensionSettings();
    Q_INVOKABLE void openInSafari(const QString &url);

    // Makes this object the app's alert presenter.
    Q_INVOKABLE void presentAlerts();
    // The dialog was closed: every alert requested so far is answered.
    Q_INVOKABLE void alertClosed();

Q_SIGNALS:
    void alertRequested(const QString &title, const QString &body);

private:
    struct Waiter;
    bool m_presenting = false;
    QList<std::shared_ptr<Waiter>> m_openAlerts;
};
