/*
 * Gets an activation token from a Wayland compositor and uses tokens to activate surfaces, over a
 * connection that the caller owns. The constructor binds the activation global, requestToken()
 * waits for an answer and activate() sends its request without waiting. The objects created here
 * report to a private event queue, so waiting on them does not run handlers of the connection's
 * other users. The waits share one deadline, fixed at construction: with a timeout of 500 ms, 200
 * ms spent on binding leave at most 300 ms for the token.
 */
#include "platform/desktop/waylandactivation.h"

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <poll.h>

namespace Desktop {

struct WaylandActivation::Exchange {
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    wl_display *wrapper = nullptr;
    wl_registry *registry = nullptr;
    xdg_activation_v1 *activation = nullptr;
    bool seat = false;
    std::chrono::steady_clock::time_point deadline;

    // Dispatches this queue until done() or the deadline; true when done.
    bool dispatchUntil(const std::function<bool()> &done)
    {
        while (!done()) {
            // Non-zero means that events are already queued; they must be dispatched before a read
            // can be prepared.
            if (wl_display_prepare_read_queue(display, queue) != 0) {
                if (wl_display_dispatch_queue_pending(display, queue) < 0)
                    return false;
                continue;
            }
            // The requests must reach the compositor before anything can come back.
            wl_display_flush(display);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions, so less than one millisecond left counts as expired. A
            // prepared read must end in a read or a cancel, or other threads reading this
            // connection would wait for it.
            if (left.count() <= 0) {
                wl_display_cancel_read(display);
                return false;
            }
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                wl_display_cancel_read(display);
                continue;
            }
            // Another reader (the toolkit's own thread) may take the events instead: this
            // then returns with nothing for us, and the loop goes round.
            if (wl_display_read_events(display) < 0)
                return false;
            if (wl_display_dispatch_queue_pending(display, queue) < 0)
                return false;
        }
        return true;
    }

    bool roundtrip()
    {
        bool answered = false;
        // Made through the wrapper, the callback starts on the private queue. The compositor
        // handles requests in order, so its reply comes after the globals asked for earlier.
        wl_callback *callback = wl_display_sync(wrapper);
        static const wl_callback_listener listener = {
            [](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }};
        wl_callback_add_listener(callback, &listener, &answered);
        const bool ok = dispatchUntil([&answered] { return answered; });
        // Needed after a timeout too: the listener holds the address of a local, and a late answer
        // must not write to it.
        wl_callback_destroy(callback);
        return ok;
    }
};

namespace {

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
              uint32_t /*version*/)
{
    auto *exchange = static_cast<WaylandActivation::Exchange *>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 && !exchange->activation) {
        exchange->activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        exchange->seat = true;
    }
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

} // namespace

WaylandActivation::WaylandActivation(wl_display *display, int timeoutMs)
    : m(std::make_unique<Exchange>())
{
    m->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!display)
        return;
    m->display = display;
    m->queue = wl_display_create_queue(display);
    m->wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    // The queue is set on the wrapper and not on the display itself, which other users of the
    // connection share.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m->wrapper), m->queue);
    m->registry = wl_display_get_registry(m->wrapper);
    wl_registry_add_listener(m->registry, &registryListener, m.get());
    if (!m->roundtrip() && m->activation) {
        // Bound, but the compositor may not have seen it: leave it be.
        xdg_activation_v1_destroy(m->activation);
        m->activation = nullptr;
    }
}

WaylandActivation::~WaylandActivation()
{
    // Proxies go before the queue they belong to, and the flush sends their destroy requests. The
    // display is not disconnected, as it belongs to the caller.
    if (m->activation)
        xdg_activation_v1_destroy(m->activation);
    if (m->registry)
        wl_registry_destroy(m->registry);
    if (m->wrapper)
        wl_proxy_wrapper_destroy(m->wrapper);
    if (m->display)
        wl_display_flush(m->display);
    if (m->queue)
        wl_event_queue_destroy(m->queue);
}

bool WaylandActivation::available() const
{
    return m->activation != nullptr;
}

bool WaylandActivation::hasSeat() const
{
    return m->seat;
}

QByteArray WaylandActivation::requestToken(wl_surface *surface, wl_seat *seat, std::uint32_t serial,
                                           const QByteArray &appId)
{
    if (!m->activation)
        return {};
    QByteArray token;
    bool done = false;
    struct Answer {
        QByteArray *token;
        bool *done;
    } answer{&token, &done};
    static const xdg_activation_token_v1_listener listener = {
        [](void *data, xdg_activation_token_v1 *, const char *name) {
        auto *a = static_cast<Answer *>(data);
        *a->token = QByteArray(name);
        *a->done = true;
    }};
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(m->activation);
    xdg_activation_token_v1_add_listener(request, &listener, &answer);
    // A serial has meaning only with the seat it came from, so the two are sent together or not at
    // all.
    if (seat && serial != 0)
        xdg_activation_token_v1_set_serial(request, serial, seat);
    if (surface)
        xdg_activation_token_v1_set_surface(request, surface);
    if (!appId.isEmpty())
        xdg_activation_token_v1_set_app_id(request, appId.constData());
    xdg_activation_token_v1_commit(request);
    const bool answered = m->dispatchUntil([&done] { return done; });
    // Destroyed even without an answer, since the listener points at locals of this call.
    xdg_activation_token_v1_destroy(request);
    return answered ? token : QByteArray();
}

// True says that the request was sent without error, not that the compositor raised the surface.
bool WaylandActivation::activate(const QByteArray &token, wl_surface *surface)
{
    if (!m->activation || token.isEmpty() || !surface)
        return false;
    xdg_activation_v1_activate(m->activation, token.constData(), surface);
    return wl_display_flush(m->display) >= 0;
}

} // namespace Desktop
