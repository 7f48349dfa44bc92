/*
 * Acts as a bare window manager on one X screen, so that windows can be mapped, resized and
 * iconified there and then found by process id. Once started, it asks the X server to redirect the
 * root's children's map and configure requests to it, and grants them as they come. The socket
 * notifier, the timer and each lookup by pid all drain the same event queue, which keeps the lists
 * of managed and iconified windows current. Starting must succeed before any lookup, since
 * everything goes through the one connection.
 */
#include "bench/ui/miniwm.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr quint32 normalState = 1;
constexpr quint32 iconicState = 3;
} // namespace

MiniWindowManager::MiniWindowManager(QObject *parent)
    : QObject(parent)
{
}

// xcb_connect returns an object even when connecting fails, so a failed start still leaves one to
// release here.
MiniWindowManager::~MiniWindowManager()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t MiniWindowManager::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool MiniWindowManager::start()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return false;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // X lets only one client select substructure redirect on a root. The checked request waits for
    // the server's answer, so start() returns false when another window manager already runs.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        return false;
    }
    m_wmState = atom("WM_STATE");
    m_wmChangeState = atom("WM_CHANGE_STATE");
    m_netWmPid = atom("_NET_WM_PID");
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MiniWindowManager::dispatch);
    // Replies read events into xcb's queue without waking the notifier.
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &MiniWindowManager::dispatch);
    m_poll->start(50);
    xcb_flush(m_connection);
    return true;
}

void MiniWindowManager::setWmState(xcb_window_t window, quint32 state)
{
    // WM_STATE holds two 32-bit values, the state and an icon window, and its type is the same
    // atom as its name.
    const quint32 data[2] = {state, XCB_NONE};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_wmState, m_wmState, 32, 2,
                        data);
}

void MiniWindowManager::dispatch()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client with SendEvent: a client message
        // arriving as 161 becomes 33, XCB_CLIENT_MESSAGE.
        switch (event->response_type & ~0x80) {
        case XCB_MAP_REQUEST: {
            const auto *e = reinterpret_cast<xcb_map_request_event_t *>(event);
            setWmState(e->window, normalState);
            xcb_map_window(m_connection, e->window);
            m_iconified.removeAll(e->window);
            if (!m_managed.contains(e->window))
                m_managed.append(e->window);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto *e = reinterpret_cast<xcb_configure_request_event_t *>(event);
            // The server reads the values in ascending order of mask bits, so these tests must
            // keep their order: a mask of 12 (width 4, height 8) sends width, then height.
            std::vector<quint32> values;
            const quint16 mask = e->value_mask;
            if (mask & XCB_CONFIG_WINDOW_X)
                values.push_back(quint32(e->x));
            if (mask & XCB_CONFIG_WINDOW_Y)
                values.push_back(quint32(e->y));
            if (mask & XCB_CONFIG_WINDOW_WIDTH)
                values.push_back(e->width);
            if (mask & XCB_CONFIG_WINDOW_HEIGHT)
                values.push_back(e->height);
            if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
                values.push_back(e->border_width);
            if (mask & XCB_CONFIG_WINDOW_SIBLING)
                values.push_back(e->sibling);
            if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
                values.push_back(e->stack_mode);
            xcb_configure_window(m_connection, e->window, mask, values.data());
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto *e = reinterpret_cast<xcb_client_message_event_t *>(event);
            if (e->type == m_wmChangeState && e->format == 32 && e->data.data32[0] == iconicState) {
                setWmState(e->window, iconicState);
                xcb_unmap_window(m_connection, e->window);
                // An iconified window stays in m_managed, so windowOf() still finds it.
                if (!m_iconified.contains(e->window))
                    m_iconified.append(e->window);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *e = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
            m_managed.removeAll(e->window);
            m_iconified.removeAll(e->window);
            break;
        }
        // Errors of unchecked requests, such as one on a window just destroyed, also arrive here,
        // with type 0, and are dropped.
        default:
            break;
        }
        std::free(event);
    }
    xcb_flush(m_connection);
}

xcb_window_t MiniWindowManager::windowOf(qint64 pid)
{
    // Handles waiting map requests first, so a window that has just asked to be shown is found
    // too.
    dispatch();
    for (const xcb_window_t window : m_managed) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_netWmPid, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        // A window without the property gives a length of 0 and is passed over.
        const bool match = reply && xcb_get_property_value_length(reply) == 4
            && *static_cast<const quint32 *>(xcb_get_property_value(reply)) == pid;
        std::free(reply);
        if (match)
            return window;
    }
    return 0;
}
