#pragma once

#include "app/session/session.h"
#include "app/ui/startup.h"
#include "tests/session/sessionwait.h"
#include "tests/ui/uiwindow.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSize>
#include <QtTest>

#include <memory>

// The app's own main window, opened as the app opens it, for the screen tests: a fresh Session
// (it reads the record as it is at that moment, and is opened once that read is shown), the app's
// engine and its window. A test class derives from it beside QObject and reaches the three as
// m_session, m_engine and m_window.
class AppWindowFixture
{
protected:
    enum class Wait {
        Exposed, // the window is on screen
        Active,  // and has the keyboard, at the size asked for (keyboard tests)
    };

    std::unique_ptr<Session> m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    // Opens the window, at `size` when one is given, and waits as `wait` says. A window that
    // cannot be made or shown fails the running test.
    void openWindow(QSize size = {}, Wait wait = Wait::Exposed)
    {
        m_session = std::make_unique<Session>();
        LVTest::wait(m_session->loaded());
        m_engine = Startup::createEngine();
        m_window = Startup::loadMainWindow(*m_engine, *m_session);
        QVERIFY(m_window);
        if (size.isValid())
            m_window->resize(size);
        m_window->requestActivate();
        if (wait == Wait::Exposed) {
            QVERIFY(QTest::qWaitForWindowExposed(m_window));
            return;
        }
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        if (size.isValid())
            QTRY_COMPARE(m_window->size(), size);
    }

    // Closes the window, then drops the engine and the session: a test's cleanup().
    void closeWindow()
    {
        m_engine.reset();
        m_window = nullptr;
        m_session.reset();
    }

    template<typename T = QQuickItem>
    T *find(const QString &name) const
    {
        return UiWindow::find<T>(m_window, name);
    }
};
