#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QQuickWindow>

#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

// The window's link to the application's life: each return to the active state re-reads the
// shared record and then refreshes the account (once each per activation), and each time the
// window's content appears the app registers itself with the browsers.
class ShellState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)

public:
    explicit ShellState(QObject *parent = nullptr);

    [[nodiscard]] bool signedIn() const;

    // The window's content appeared; with a window not yet on screen, it appears with that
    // window's first frame (registering writes files, which the first frame need not wait for).
    Q_INVOKABLE void contentAppeared(QQuickWindow *window = nullptr);
    // The application's state changed; its initial value is not a change.
    void applicationStateChanged(Qt::ApplicationState state);

Q_SIGNALS:
    void signedInChanged();

protected:
    void sessionReplaced() override;

private:
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    bool m_signedIn = false;
};
