#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/session/session.h"

// The window's link to the application's life: each return to the active state re-reads the
// shared record and then refreshes the account (once each per activation), and each time the
// window's content appears the app registers itself with the browsers.
class ShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)

public:
    explicit ShellState(QObject *parent = nullptr);

    [[nodiscard]] Session *session() const { return m_session; }
    void setSession(Session *session);
    [[nodiscard]] bool signedIn() const;

    // The window's content appeared.
    Q_INVOKABLE void contentAppeared();
    // The application's state changed; its initial value is not a change.
    void applicationStateChanged(Qt::ApplicationState state);

signals:
    void sessionChanged();
    void signedInChanged();

private:
    QPointer<Session> m_session;
    QMetaObject::Connection m_accountConnection;
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    bool m_signedIn = false;
};
