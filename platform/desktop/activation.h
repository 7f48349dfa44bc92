#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What a program started from here is given so that its window may come to the front, as the
// user asked for it by acting in ours: the X11 startup-notification id (DESKTOP_STARTUP_ID,
// carrying the X server time of the user's last input) and the Wayland activation token
// (XDG_ACTIVATION_TOKEN). Both come from the display connection, which the app owns; the
// launches here ask for them afresh each time (a token serves one launch).
namespace Desktop {

struct Activation {
    QByteArray startupId;
    QByteArray token;
};

using ActivationSource = std::function<Activation(const QString &program)>;

// The app's source; none (the default) gives every launch an empty Activation.
void setActivationSource(ActivationSource source);
[[nodiscard]] Activation activationFor(const QString &program);

} // namespace Desktop
