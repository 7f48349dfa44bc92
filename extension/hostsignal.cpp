#include "extension/hostsignal.h"

#include "platform/notify/notifycenter.h"
#include "shared-state/sharedstate.h"

#include <gio/gio.h>

namespace HostSignal {

void postChanged()
{
    GError *error = nullptr;
    // The shared connection, opened by the store's calls before this; a new one otherwise.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return;
    }
    if (g_dbus_connection_emit_signal(bus, nullptr, NotifyCenter::objectPath,
                                      NotifyCenter::interfaceName, NotifyCenter::memberName,
                                      g_variant_new("(s)", SharedState::sharedChangedNotification),
                                      &error)) {
        // Written to the bus's socket: the bus reads it even after this process is gone.
        g_dbus_connection_flush_sync(bus, nullptr, &error);
    }
    g_clear_error(&error);
    g_object_unref(bus);
}

} // namespace HostSignal
