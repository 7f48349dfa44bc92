#pragma once

#include "platform/desktop/nativehost.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every browser install on this computer that can run the extension, wherever it came from
// (the distribution's package, a Flatpak, a Snap), where its native-messaging manifest goes
// and whether that manifest is in place. Read from the files each install keeps in the user's
// home and from PATH; nothing is asked of the browsers themselves.
namespace BrowserInstalls {

using Family = NativeHost::Family;

enum class Kind { Package, Flatpak, Snap };

// A browser this app knows how to reach. Paths starting with "~/" are under HOME, with "$CONFIG/"
// under the configuration home ($XDG_CONFIG_HOME, else ~/.config).
struct Known {
    QString key; // "firefox"
    Family family;
    QString name;            // used when no desktop entry names it
    QStringList desktopIds;  // the package's desktop entries
    QStringList programs;    // the package's executables
    QStringList dataDirs;    // profile or configuration folders that show the package is used
    QString userManifestDir; // this user's manifest folder
    QStringList systemManifestDirs; // the folders the package of this app fills for every user
    QString flatpakId;              // its Flathub id, empty when there is none
    QString flatpakManifestDir;     // inside ~/.var/app/<flatpakId>
    QString snapName;               // its Snap, empty when there is none
    bool snapReachesHosts = false;  // whether the Snap reaches hosts (through the portal)
};

// The browsers, Firefox family first.
[[nodiscard]] const QList<Known> &known();

// "~/x" and "$CONFIG/x" made absolute.
[[nodiscard]] QString expand(const QString &path);

struct Install {
    QString key; // Known::key
    Family family = Family::Firefox;
    Kind kind = Kind::Package;
    QString appId;       // the Flatpak id or the Snap name; empty for a package
    QString desktopId;   // the desktop entry that names it, empty when none is installed
    QString name;        // the entry's Name, else Known::name
    QString icon;        // the entry's icon: a theme icon name or an absolute file path
    QString manifestDir; // where its manifest goes; for a Flatpak its own folder
    bool operator==(const Install &) const = default;
};

// The installs present: a package when one of its folders exists or one of its programs is on
// PATH (a program that only hands over to a Snap counts for the Snap); a Flatpak when its
// ~/.var/app/<id> folder exists; a Snap when ~/snap/<name> or /snap/bin/<name> exists.
[[nodiscard]] QList<Install> detect();

// Which of the state's steps a row shows.
enum class State {
    Ready,           // the browser finds a manifest naming this host
    NeedsRepair,     // the manifest is missing or names another host: Repair writes it
    NeedsConnect,    // a Flatpak that reaches hosts only through a launcher in its own folder
    NeedsPermission, // connected, but the Flatpak may not yet start programs outside its sandbox
    NoExtension,     // this copy of the app allows no extension of the browser's family
    CannotConnect,   // the browser cannot start helper programs at all (a strictly confined Snap)
};

struct Status {
    State state = State::NeedsRepair;
    QString manifestPath; // the manifest the browser reads, when one is in place
};

// What the browser finds for hostPath, with the allowed ids and origins of this copy.
[[nodiscard]] Status status(const Install &install, const QString &hostPath,
                            const QStringList &extensionIds, const QStringList &extensionOrigins);

// The Flatpak launcher: a script in the Flatpak's own folder that starts hostPath outside the
// sandbox through flatpak-spawn, passing the browser's arguments and standard streams on.
[[nodiscard]] QString launcherPath(const Install &install);
[[nodiscard]] QByteArray launcher(const QString &hostPath);
// Writes the launcher and, beside the browser's other manifests in its folder, a manifest that
// names it. Only for a Flatpak, and only when the user asks.
bool connectFlatpak(const Install &install, const QString &hostPath,
                    const QStringList &extensionIds, const QStringList &extensionOrigins);
// Rewrites the launchers and manifests of the Flatpaks already connected (say after the host
// moved); others are left alone.
void repairConnectedFlatpaks(const QList<Install> &installs, const QString &hostPath,
                             const QStringList &extensionIds, const QStringList &extensionOrigins);
// Takes out the launchers connectFlatpak wrote (lumavesper --unregister); a file of that name
// that is not such a launcher stays. Their manifests go with NativeHost::uninstall (everyTarget
// lists their folders). Returns the launchers removed.
QStringList disconnectFlatpaks(const QList<Install> &installs);
// The manifest folders of the Flatpaks connected.
[[nodiscard]] QStringList connectedFlatpakDirs(const QList<Install> &installs);

// Whether the user has let the Flatpak talk to org.freedesktop.Flatpak (the permission
// flatpak-spawn --host needs), from the user's and the system's Flatpak overrides.
[[nodiscard]] bool flatpakMaySpawn(const QString &appId);
// The command that grants it.
[[nodiscard]] QString flatpakPermissionCommand(const QString &appId);

} // namespace BrowserInstalls
