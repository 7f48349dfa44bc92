/*
 * Finds which browsers of a fixed table are present as a package, a Flatpak or a Snap, tells
 * whether each can reach the native-messaging host, and connects or disconnects the Flatpaks.
 * detect() turns the known() table into Install values; the other functions take those and read
 * the disk afresh on each call. For packages and Snaps the manifest names the host itself, for
 * Flatpaks it names a small launcher script that starts the host outside the sandbox. status() has
 * to be given the same host path, extension ids and origins as the connection was made with, since
 * it compares the files on disk with them.
 */
#include "platform/desktop/browserinstalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <optional>

namespace BrowserInstalls {
namespace {

// The XDG base directory rules tell programs to ignore a relative path, so one counts as unset
// here and ~/.config is used.
QString configHome()
{
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Same rule as configHome(). flatpakMaySpawn() builds the paths of the per-user Flatpak
// installation on it.
QString dataHome()
{
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The folder that holds a Flatpak app's own data. detect() takes its existence as the sign that
// the app is in use, and the launcher and manifest go below it.
QString flatpakRoot(const QString &appId)
{
    return QDir::homePath() + QStringLiteral("/.var/app/") + appId;
}

// The file name has to be the host's name plus ".json", since browsers look a host up by that
// name.
QString manifestFile(const QString &dir)
{
    return dir + u'/' + QLatin1String(NativeHost::hostName) + QStringLiteral(".json");
}

// Ubuntu's firefox and chromium packages are small scripts that only start the Snap.
bool handsOverToSnap(const QString &program)
{
    // Links are resolved first, so a program elsewhere that is a link to a file below /snap/
    // counts at once.
    const QFileInfo info(program);
    if (info.canonicalFilePath().startsWith(QLatin1String("/snap/")))
        return true;
    // The hand-over scripts are small; a larger file is taken as a real program without reading
    // it.
    if (info.size() > 16384)
        return false;
    QFile file(program);
    // The order matters: read(2) takes the "#!" and readAll() searches the rest. A script that
    // does not mention /snap/bin/ counts as an ordinary package.
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!"
        && file.readAll().contains("/snap/bin/");
}

// What was read from a desktop entry. All fields stay empty when no entry was found, and icon also
// when the entry has none that can be named.
struct Entry {
    QString id;
    QString name;
    QString icon;
};

// The first id that GIO can load wins, so the order of the ids in known() is a preference:
// "firefox-esr.desktop" is tried before "firefox.desktop".
Entry desktopEntry(const QStringList &ids)
{
    for (const QString &id : ids) {
        GDesktopAppInfo *info = g_desktop_app_info_new(id.toUtf8().constData());
        if (!info)
            continue;
        Entry entry;
        entry.id = id;
        entry.name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info)));
        // The icon belongs to info and must not be unreffed here. It is kept as a theme name, the
        // first being the preferred one, or as a file path.
        if (GIcon *icon = g_app_info_get_icon(G_APP_INFO(info))) {
            if (G_IS_THEMED_ICON(icon)) {
                const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
                if (names && names[0])
                    entry.icon = QString::fromUtf8(names[0]);
            } else if (G_IS_FILE_ICON(icon)) {
                // Null when the file has no local path; otherwise the string is ours to free.
                if (char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
                    entry.icon = QString::fromUtf8(path);
                    g_free(path);
                }
            }
        }
        // Every string has been copied into entry by now, as the name and icon do not outlive
        // info.
        g_object_unref(info);
        return entry;
    }
    return {};
}

Install make(const Known &browser, Kind kind, const QString &appId, const QStringList &desktopIds,
             const QString &manifestDir)
{
    const Entry entry = desktopEntry(desktopIds);
    Install install;
    install.key = browser.key;
    install.family = browser.family;
    install.kind = kind;
    install.appId = appId;
    install.desktopId = entry.id;
    // Falls back to the table's name when no entry was found or its name is blank, so an install
    // has a name to show either way.
    install.name = entry.name.trimmed().isEmpty() ? browser.name : entry.name.trimmed();
    install.icon = entry.icon;
    install.manifestDir = manifestDir;
    return install;
}

// The list a manifest has to carry for this family. An empty result means there is no extension to
// admit: status() then reports NoExtension and connectFlatpak() refuses.
QStringList allowedFor(Family family, const QStringList &extensionIds,
                       const QStringList &extensionOrigins)
{
    return family == Family::Firefox ? extensionIds : NativeHost::chromiumOrigins(extensionOrigins);
}

// Whether path holds this host's manifest, naming program and allowing everything this copy
// allows.
bool namesProgram(const QString &path, const QString &program, const QStringList &allowed,
                  Family family)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Text that is not a JSON object gives an empty object here, which then fails the comparison
    // of the names.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    // The path is compared as text, so a manifest left by a copy of the program in another place
    // does not match.
    if (manifest.value(u"name").toString() != QLatin1String(NativeHost::hostName)
        || manifest.value(u"path").toString() != program)
        return false;
    const QVariantList listed =
        manifest
            .value(family == Family::Firefox ? QLatin1String("allowed_extensions")
                                             : QLatin1String("allowed_origins"))
            .toArray()
            .toVariantList();
    // Further entries in the file do no harm: with a allowed, a list of a and b matches; with a
    // and b allowed, a list of a alone does not. An empty allowed list would match anything, so
    // status() rules that out before calling.
    return std::all_of(allowed.cbegin(), allowed.cend(),
                       [&listed](const QString &one) { return listed.contains(QVariant(one)); });
}

// What "[Session Bus Policy]" of a Flatpak metadata or override file says about talking to
// org.freedesktop.Flatpak; none when it says nothing.
std::optional<bool> grantsFlatpakTalk(const QString &path)
{
    // An unreadable file and a silent one give the same "says nothing", which lets
    // flatpakMaySpawn() keep the answer of an earlier file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inPolicy = false;
    std::optional<bool> granted;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // A new section header ends the one before, so the key counts only inside the policy
            // section.
            inPolicy = line == QLatin1String("[Session Bus Policy]");
            continue;
        }
        if (!inPolicy)
            continue;
        // Splits at the first "=": "org.freedesktop.Flatpak=talk" gives the key
        // "org.freedesktop.Flatpak" and the value "talk".
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed();
        // Any other value, such as "none", is an explicit refusal and gives false, not "says
        // nothing". If the key comes twice, the later line counts.
        if (key == QLatin1String("org.freedesktop.Flatpak"))
            granted = value == QLatin1String("talk") || value == QLatin1String("own");
    }
    return granted;
}

// Makes text one literal word for sh. Within single quotes only the quote itself is special, so
// each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

// Where each folder comes from:
// - Firefox: per-user ~/.mozilla/native-messaging-hosts, system-wide
//   /usr/lib/mozilla/native-messaging-hosts (MDN, "Native manifests", Manifest location, Linux:
//   https://developer.mozilla.org/docs/Mozilla/Add-ons/WebExtensions/Native_manifests). The Snap
//   reaches hosts through the desktop's native-messaging portal, which reads those same folders.
//   The Flathub Firefox keeps ~/.mozilla in ~/.var/app/org.mozilla.firefox/.mozilla
//   (browserpass/browserpass-native#93, filips123/PWAsForFirefox#142).
// - LibreWolf reads ~/.librewolf/native-messaging-hosts; its Flatpak keeps it in
//   ~/.var/app/io.gitlab.librewolf-community/.librewolf (Frewacom/pywalfox#144).
// - Chromium and Google Chrome: ~/.config/chromium/NativeMessagingHosts and
//   ~/.config/google-chrome/NativeMessagingHosts per user, /etc/chromium/native-messaging-hosts
//   and /etc/opt/chrome/native-messaging-hosts system-wide (Chrome for Developers, "Native
//   messaging", Native messaging host location:
//   https://developer.chrome.com/docs/extensions/develop/concepts/native-messaging). Their
//   Flatpaks keep the configuration home in ~/.var/app/<id>/config (flathub/flathub#2102 on
//   org.chromium.Chromium's native-messaging folder).
// - Brave, Vivaldi and Microsoft Edge are Chromium builds that keep the layout under their own
//   configuration folder (~/.config/BraveSoftware/Brave-Browser, ~/.config/vivaldi,
//   ~/.config/microsoft-edge); their system folders /etc/brave, /etc/opt/brave, /etc/opt/vivaldi
//   and /etc/opt/edge are those the browsers' Linux packages are known to read (no maker
//   documents them; both Brave folders are in use).
// - The Snap of Chromium (and of Brave) cannot start programs outside its confinement.
const QList<Known> &known()
{
    // The values are positional, so a new entry has to keep their order. An empty one switches a
    // check off: without a user manifest folder detect() reports no package, without a Flatpak id
    // no Flatpak, without a Snap name no Snap. Ungoogled Chromium is thus found as a Flatpak only.
    // The key has to be unique, as status() finds the entry again by it. "~/" and "$CONFIG/" are
    // resolved by expand() at each use, while the system folders are used as they stand.
    static const QList<Known> browsers{
        {QStringLiteral("firefox"),
         Family::Firefox,
         QStringLiteral("Firefox"),
         {QStringLiteral("firefox-esr.desktop"), QStringLiteral("firefox.desktop")},
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr")},
         {QStringLiteral("~/.mozilla/firefox"), QStringLiteral("$CONFIG/mozilla/firefox")},
         QStringLiteral("~/.mozilla/native-messaging-hosts"),
         {QStringLiteral("/usr/lib/mozilla/native-messaging-hosts")},
         QStringLiteral("org.mozilla.firefox"),
         QStringLiteral(".mozilla/native-messaging-hosts"),
         QStringLiteral("firefox"),
         true},
        {QStringLiteral("librewolf"),
         Family::Firefox,
         QStringLiteral("LibreWolf"),
         {QStringLiteral("librewolf.desktop")},
         {QStringLiteral("librewolf")},
         {QStringLiteral("~/.librewolf")},
         QStringLiteral("~/.librewolf/native-messaging-hosts"),
         {},
         QStringLiteral("io.gitlab.librewolf-community"),
         QStringLiteral(".librewolf/native-messaging-hosts"),
         {},
         false},
        {QStringLiteral("chromium"),
         Family::Chromium,
         QStringLiteral("Chromium"),
         {QStringLiteral("chromium.desktop"), QStringLiteral("chromium-browser.desktop")},
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser")},
         {QStringLiteral("$CONFIG/chromium")},
         QStringLiteral("$CONFIG/chromium/NativeMessagingHosts"),
         {QStringLiteral("/etc/chromium/native-messaging-hosts")},
         QStringLiteral("org.chromium.Chromium"),
         QStringLiteral("config/chromium/NativeMessagingHosts"),
         QStringLiteral("chromium"),
         false},
        {QStringLiteral("ungoogled-chromium"),
         Family::Chromium,
         QStringLiteral("Ungoogled Chromium"),
         {},
         {},
         {},
         {},
         {},
         QStringLiteral("io.github.ungoogled_software.ungoogled_chromium"),
         QStringLiteral("config/chromium/NativeMessagingHosts"),
         {},
         false},
        {QStringLiteral("google-chrome"),
         Family::Chromium,
         QStringLiteral("Google Chrome"),
         {QStringLiteral("google-chrome.desktop")},
         {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")},
         {QStringLiteral("$CONFIG/google-chrome")},
         QStringLiteral("$CONFIG/google-chrome/NativeMessagingHosts"),
         {QStringLiteral("/etc/opt/chrome/native-messaging-hosts")},
         QStringLiteral("com.google.Chrome"),
         QStringLiteral("config/google-chrome/NativeMessagingHosts"),
         {},
         false},
        {QStringLiteral("brave"),
         Family::Chromium,
         QStringLiteral("Brave"),
         {QStringLiteral("brave-browser.desktop")},
         {QStringLiteral("brave-browser"), QStringLiteral("brave")},
         {QStringLiteral("$CONFIG/BraveSoftware/Brave-Browser")},
         QStringLiteral("$CONFIG/BraveSoftware/Brave-Browser/NativeMessagingHosts"),
         {QStringLiteral("/etc/brave/native-messaging-hosts"),
          QStringLiteral("/etc/opt/brave/native-messaging-hosts")},
         QStringLiteral("com.brave.Browser"),
         QStringLiteral("config/BraveSoftware/Brave-Browser/NativeMessagingHosts"),
         QStringLiteral("brave"),
         false},
        {QStringLiteral("vivaldi"),
         Family::Chromium,
         QStringLiteral("Vivaldi"),
         {QStringLiteral("vivaldi-stable.desktop"), QStringLiteral("vivaldi.desktop")},
         {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-stable")},
         {QStringLiteral("$CONFIG/vivaldi")},
         QStringLiteral("$CONFIG/vivaldi/NativeMessagingHosts"),
         {QStringLiteral("/etc/opt/vivaldi/native-messaging-hosts")},
         QStringLiteral("com.vivaldi.Vivaldi"),
         QStringLiteral("config/vivaldi/NativeMessagingHosts"),
         {},
         false},
        {QStringLiteral("microsoft-edge"),
         Family::Chromium,
         QStringLiteral("Microsoft Edge"),
         {QStringLiteral("microsoft-edge.desktop")},
         {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")},
         {QStringLiteral("$CONFIG/microsoft-edge")},
         QStringLiteral("$CONFIG/microsoft-edge/NativeMessagingHosts"),
         {QStringLiteral("/etc/opt/edge/native-messaging-hosts")},
         QStringLiteral("com.microsoft.Edge"),
         QStringLiteral("config/microsoft-edge/NativeMessagingHosts"),
         {},
         false},
    };
    return browsers;
}

// Both cuts keep the slash: "~/.librewolf" becomes the home folder plus "/.librewolf", and
// "$CONFIG/chromium" loses its first 7 characters and becomes configHome() plus "/chromium". Other
// paths come back unchanged.
QString expand(const QString &path)
{
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    if (path.startsWith(QLatin1String("$CONFIG/")))
        return configHome() + path.mid(7);
    return path;
}

// One browser can give up to three installs, in the order package, Flatpak, Snap, since all three
// can exist side by side with manifests in different places.
QList<Install> detect()
{
    QList<Install> out;
    for (const Known &browser : known()) {
        // A profile folder is enough to count as a package, even when no program is found on PATH.
        bool package =
            std::any_of(browser.dataDirs.cbegin(), browser.dataDirs.cend(),
                        [](const QString &dir) { return QFileInfo(expand(dir)).isDir(); });
        bool snapByProgram = false;
        // Goes through all the names without stopping early: one may be a script that starts the
        // Snap and another a real program, and then both flags are set.
        for (const QString &program : browser.programs) {
            const QString found = QStandardPaths::findExecutable(program);
            if (found.isEmpty())
                continue;
            if (handsOverToSnap(found))
                snapByProgram = true;
            else
                package = true;
        }
        if (package && !browser.userManifestDir.isEmpty())
            out << make(browser, Kind::Package, {}, browser.desktopIds,
                        expand(browser.userManifestDir));
        if (!browser.flatpakId.isEmpty() && QFileInfo(flatpakRoot(browser.flatpakId)).isDir()) {
            // Flatpak names an app's exported desktop entry after its id, so "org.mozilla.firefox"
            // is looked up as "org.mozilla.firefox.desktop".
            out << make(browser, Kind::Flatpak, browser.flatpakId,
                        {browser.flatpakId + QStringLiteral(".desktop")},
                        flatpakRoot(browser.flatpakId) + u'/' + browser.flatpakManifestDir);
        }
        // Any one sign is enough: a script on PATH that hands over to the Snap, the user's ~/snap
        // folder for it, or its command in /snap/bin.
        if (!browser.snapName.isEmpty()
            && (snapByProgram
                || QFileInfo(QDir::homePath() + QStringLiteral("/snap/") + browser.snapName).isDir()
                || QFileInfo::exists(QStringLiteral("/snap/bin/") + browser.snapName))) {
            // snapd names entries after the Snap and the app in it, which are the same here:
            // "firefox" gives "firefox_firefox.desktop".
            const QString entry =
                browser.snapName + u'_' + browser.snapName + QStringLiteral(".desktop");
            // The empty folder is the mark by which status() knows a Snap that cannot start the
            // host.
            out << make(browser, Kind::Snap, browser.snapName, {entry},
                        browser.snapReachesHosts ? expand(browser.userManifestDir) : QString());
        }
    }
    return out;
}

Status status(const Install &install, const QString &hostPath, const QStringList &extensionIds,
              const QStringList &extensionOrigins)
{
    // A Snap that cannot start helpers cannot connect whatever this copy allows.
    if (install.kind == Kind::Snap && install.manifestDir.isEmpty())
        return {State::CannotConnect, {}};
    const QStringList allowed = allowedFor(install.family, extensionIds, extensionOrigins);
    // Tested before any file is read, because namesProgram() would accept every manifest of this
    // host and program for an empty list.
    if (allowed.isEmpty())
        return {State::NoExtension, {}};
    if (install.kind == Kind::Flatpak) {
        const QString manifest = manifestFile(install.manifestDir);
        const QString launch = launcherPath(install);
        QFile script(launch);
        // Three things have to hold: the manifest names the launcher, the launcher is byte for
        // byte what launcher() would write now, and it is executable. A host that has moved
        // changes the script text, so the result is NeedsConnect until it is written again.
        const bool connected = namesProgram(manifest, launch, allowed, install.family)
            && script.open(QIODevice::ReadOnly) && script.readAll() == launcher(hostPath)
            && QFileInfo(launch).isExecutable();
        if (!connected)
            return {State::NeedsConnect, {}};
        // Asked last, so NeedsPermission means that the files are in place and only the Flatpak
        // permission is lacking.
        return {flatpakMaySpawn(install.appId) ? State::Ready : State::NeedsPermission, manifest};
    }
    // The user's own manifest is tried first, then the system-wide ones; the path returned is that
    // of the manifest that matched.
    const QString user = manifestFile(install.manifestDir);
    if (namesProgram(user, hostPath, allowed, install.family))
        return {State::Ready, user};
    // An Install does not carry the system folders, so they are looked up in the table by key.
    for (const Known &browser : known()) {
        if (browser.key != install.key)
            continue;
        for (const QString &dir : browser.systemManifestDirs) {
            if (namesProgram(manifestFile(dir), hostPath, allowed, install.family))
                return {State::Ready, manifestFile(dir)};
        }
    }
    // Reached by packages and Snaps alone; the Flatpak branch above always returns and uses
    // NeedsConnect instead.
    return {State::NeedsRepair, {}};
}

// Lies in the app's own folder, which Flatpak shows inside the sandbox under the same path, so the
// browser can start what the manifest names. The path has a meaning for Flatpak installs only,
// where appId is the Flatpak id.
QString launcherPath(const Install &install)
{
    return flatpakRoot(install.appId) + QStringLiteral("/lumavesper/lumavesper-extension");
}

// exec replaces the shell, so the browser's pipes lead straight to flatpak-spawn, and "$@" passes
// the arguments on unsplit. The first comment line in the script is also the mark isOurLauncher()
// searches for; if its wording changes, launchers already on disk are no longer recognised. Any
// other change to the text makes status() report NeedsConnect until the script is rewritten.
QByteArray launcher(const QString &hostPath)
{
    return QByteArrayLiteral(
               "#!/bin/sh\n"
               "# Written by Lumavesper: starts its native-messaging host outside this\n"
               "# Flatpak's sandbox, with the browser's arguments and standard streams.\n"
               "exec flatpak-spawn --host --watch-bus ")
        + shellQuoted(hostPath).toUtf8() + QByteArrayLiteral(" \"$@\"\n");
}

// Writes the launcher, makes it executable and writes the manifest last, so that a failure on the
// way does not leave a new manifest naming a script that cannot run. Steps already done are not
// undone. True means that the files are in place; whether the sandbox lets the script reach the
// host is for flatpakMaySpawn() to tell.
bool connectFlatpak(const Install &install, const QString &hostPath,
                    const QStringList &extensionIds, const QStringList &extensionOrigins)
{
    if (install.kind != Kind::Flatpak || install.appId.isEmpty())
        return false;
    const QStringList allowed = allowedFor(install.family, extensionIds, extensionOrigins);
    if (allowed.isEmpty())
        return false;
    const QString launch = launcherPath(install);
    if (NativeHost::writeIfChanged(launch, launcher(hostPath)) == NativeHost::WriteResult::Failed)
        return false;
    // Mode 0755. Set on every call, even if the text was already right, because status() also
    // requires the script to be executable.
    if (!QFile::setPermissions(launch,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther))
        return false;
    // An unchanged manifest counts as success; only a failed write does not.
    return NativeHost::writeIfChanged(manifestFile(install.manifestDir),
                                      NativeHost::manifest(install.family, launch, allowed))
        != NativeHost::WriteResult::Failed;
}

void repairConnectedFlatpaks(const QList<Install> &installs, const QString &hostPath,
                             const QStringList &extensionIds, const QStringList &extensionOrigins)
{
    // A launcher on disk is the sign that this Flatpak was connected before; the others are left
    // alone. Results are not passed on, but status() reads the files again and shows how things
    // stand.
    for (const Install &install : installs) {
        if (install.kind == Kind::Flatpak && QFileInfo::exists(launcherPath(install)))
            connectFlatpak(install, hostPath, extensionIds, extensionOrigins);
    }
}

namespace {

// Keeps disconnectFlatpaks() from deleting a file that is not ours. isFile() follows links, so
// links are refused separately, and the mark has to be within the first 4096 bytes. It must stay
// equal to the start of the comment line in launcher().
bool isOurLauncher(const QString &path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()
        && file.open(QIODevice::ReadOnly)
        && file.read(4096).contains("# Written by Lumavesper: starts its native-messaging host");
}

} // namespace

// Judges by the launcher alone, so a folder is listed whether or not a manifest is in it. Call it
// before disconnectFlatpaks(), after which the removed launchers no longer identify their folders.
QStringList connectedFlatpakDirs(const QList<Install> &installs)
{
    QStringList out;
    for (const Install &install : installs) {
        if (install.kind == Kind::Flatpak && isOurLauncher(launcherPath(install)))
            out << install.manifestDir;
    }
    return out;
}

// Removes the launchers and leaves the manifests where they are; a caller that wants those too can
// take their folders from connectedFlatpakDirs() first. Returns the scripts actually removed.
QStringList disconnectFlatpaks(const QList<Install> &installs)
{
    QStringList removed;
    for (const Install &install : installs) {
        const QString launch = launcherPath(install);
        // Evaluated from left to right: the file is deleted only after the kind and the mark have
        // been checked, and one that cannot be deleted is not listed.
        if (install.kind != Kind::Flatpak || !isOurLauncher(launch) || !QFile::remove(launch))
            continue;
        QDir().rmdir(QFileInfo(launch).absolutePath()); // only when empty
        removed << launch;
    }
    return removed;
}

bool flatpakMaySpawn(const QString &appId)
{
    // With an empty id the override paths below would name the folders themselves.
    if (appId.isEmpty())
        return false;
    // The app's own permissions, then the system's and the user's overrides, each overriding
    // the one before.
    const QStringList files{
        QStringLiteral("/var/lib/flatpak/app/") + appId
            + QStringLiteral("/current/active/metadata"),
        dataHome() + QStringLiteral("/flatpak/app/") + appId
            + QStringLiteral("/current/active/metadata"),
        QStringLiteral("/var/lib/flatpak/overrides/") + appId,
        dataHome() + QStringLiteral("/flatpak/overrides/") + appId,
    };
    // Without a word from any file the answer is no, as a sandboxed app may not talk to that bus
    // name by default.
    bool granted = false;
    // The last file that says something wins: silent metadata, then "talk" in the system override,
    // then "none" in the user's override gives false. Missing files change nothing.
    for (const QString &file : files) {
        if (const std::optional<bool> says = grantsFlatpakTalk(file))
            granted = *says;
    }
    return granted;
}

// Text for the user to run. With --user the grant is written to the user's override file for the
// app, the last one flatpakMaySpawn() reads, so it outweighs the earlier ones. The id goes in
// unquoted, so it has to be a plain Flatpak id like those in known().
QString flatpakPermissionCommand(const QString &appId)
{
    return QStringLiteral("flatpak override --user --talk-name=org.freedesktop.Flatpak ") + appId;
}

} // namespace BrowserInstalls
