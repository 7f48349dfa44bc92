/*
 * Follows the application's state and the session: becoming active reloads the session, an account
 * change updates signedIn, and the window's first content registers the app bundle.
 */
#include "app/ui/screens/shell/shellstate.h"

#include "app/session/safari.h"
#include "app/session/session.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <memory>

ShellState::ShellState(QObject *parent)
    : ScreenState(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Starting from the current state keeps a signal that merely repeats it from counting as a
        // return.
        m_state = QGuiApplication::applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &ShellState::applicationStateChanged);
    }
}

void ShellState::sessionReplaced()
{
    auto update = [this] {
        const bool now = signedIn();
        if (now != m_signedIn) {
            m_signedIn = now;
            Q_EMIT signedInChanged();
        }
    };
    if (session())
        sessionConnect(&Session::accountChanged, this, update);
    // Run at once too, since the new session may already have an account, or there may be none.
    update();
}

bool ShellState::signedIn() const
{
    return session() && session()->account().has_value();
}

void ShellState::contentAppeared(QQuickWindow *window)
{
    if (!window || window->isExposed()) {
        Safari::registerAppBundle();
        return;
    }
    // Queued: the signal comes from the render thread.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        window, &QQuickWindow::frameSwapped, this,
        [once] {
        // The lambda needs the connection that connect() has yet to return, so both reach it
        // through the shared pointer.
        QObject::disconnect(*once);
        Safari::registerAppBundle();
        },
        Qt::QueuedConnection);
}

void ShellState::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state != Qt::ApplicationActive || !session())
        return;
    auto run = session()->reloadAndRefresh();
}
