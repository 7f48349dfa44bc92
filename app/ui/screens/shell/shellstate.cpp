#include "app/ui/screens/shell/shellstate.h"

#include "app/session/safari.h"
#include "app/session/session.h"

#include <QGuiApplication>

ShellState::ShellState(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_state = QGuiApplication::applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, &ShellState::applicationStateChanged);
    }
}

void ShellState::setSession(Session *session)
{
    if (session == m_session)
        return;
    disconnect(m_accountConnection);
    m_session = session;
    auto update = [this] {
        const bool now = signedIn();
        if (now != m_signedIn) {
            m_signedIn = now;
            emit signedInChanged();
        }
    };
    if (session)
        m_accountConnection = connect(session, &Session::accountChanged, this, update);
    emit sessionChanged();
    update();
}

bool ShellState::signedIn() const
{
    return m_session && m_session->account().has_value();
}

void ShellState::contentAppeared()
{
    Safari::registerAppBundle();
}

void ShellState::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state != Qt::ApplicationActive || !m_session)
        return;
    m_session->reload();
    m_session->refreshAccount();
}
