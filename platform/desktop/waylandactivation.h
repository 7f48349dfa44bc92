#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

struct wl_display;
struct wl_seat;
struct wl_surface;

namespace Desktop {

// One exchange with the Wayland compositor over xdg_activation_v1, on a private event queue of
// the app's own connection, so that it waits for nothing else and the toolkit's queue is left
// alone. Every wait is bounded: a compositor that does not answer costs at most the bound.
class WaylandActivation
{
public:
    // Looks the compositor's globals up, waiting at most timeoutMs in all for this exchange.
    WaylandActivation(wl_display *display, int timeoutMs);
    ~WaylandActivation();
    WaylandActivation(const WaylandActivation &) = delete;
    WaylandActivation &operator=(const WaylandActivation &) = delete;

    // The compositor offers the activation protocol.
    [[nodiscard]] bool available() const;
    // The compositor has a seat (a client asking for the toolkit's seat without one crashes it).
    [[nodiscard]] bool hasSeat() const;

    // A token for a program started from here. The serial of the user's last input on the seat
    // and our focused surface let the compositor judge that the user asked for it; without them
    // (no input yet) it may give a token that activates nothing. Empty when the compositor
    // gave none in time.
    [[nodiscard]] QByteArray requestToken(wl_surface *surface, wl_seat *seat, std::uint32_t serial,
                                          const QByteArray &appId);

    // Asks the compositor to bring the surface to the front with a token another program got.
    bool activate(const QByteArray &token, wl_surface *surface);

    struct Exchange;

private:
    std::unique_ptr<Exchange> m;
};

} // namespace Desktop
