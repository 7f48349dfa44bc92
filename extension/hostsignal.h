#pragma once

// The host's change signal (NotifyCenter's broadcast, see platform/notify/notifycenter.h) sent on
// the process's shared GDBus session connection: the one the Secret Service calls already opened,
// so a sync costs no second connection and no round trip to flush it.
namespace HostSignal {

// Posts SharedState::sharedChangedNotification and returns once the signal has left this
// process (the browser may end it as soon as it has the reply). Without a session bus it does
// nothing.
void postChanged();

} // namespace HostSignal
