#pragma once

#include <QList>
#include <QObject>

#include <xcb/xcb.h>

class QSocketNotifier;
class QTimer;

// The least of a window manager the CPU benchmark needs on a bare X server: it maps and
// configures windows as asked and iconifies a window on the ICCCM WM_CHANGE_STATE request that
// `xdotool windowminimize` sends (WM_STATE Iconic, then unmapped), as desktop window managers do.
class MiniWindowManager : public QObject
{
    Q_OBJECT

public:
    explicit MiniWindowManager(QObject *parent = nullptr);
    ~MiniWindowManager() override;

    // False when there is no display or another window manager already runs.
    [[nodiscard]] bool start();

    // The managed top-level window of process pid, or 0.
    [[nodiscard]] xcb_window_t windowOf(qint64 pid);
    [[nodiscard]] bool isIconified(xcb_window_t window) const
    {
        return m_iconified.contains(window);
    }

private:
    void dispatch();
    void setWmState(xcb_window_t window, quint32 state);
    [[nodiscard]] xcb_atom_t atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_wmState = 0;
    xcb_atom_t m_wmChangeState = 0;
    xcb_atom_t m_netWmPid = 0;
    QList<xcb_window_t> m_managed;
    QList<xcb_window_t> m_iconified;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
};
