/*
 * Checks browser detection, native messaging registration and the Flatpak launcher against fixture
 * home folders. Qt Test calls initTestCase() once to fix where desktop entries are read, then
 * init() before each test function and data row. The tests create browser folders below
 * QDir::homePath(), let BrowserInstalls::detect() find them and hand the resulting Install to the
 * status and connect calls. The home is set up per test, but the data home is shared by the whole
 * run, so what a test writes there stays until removed. The last two tests start the written
 * launcher as a child process and exchange length-prefixed JSON with it.
 */
#include "platform/desktop/browserinstalls.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace BrowserInstalls;

// Lets State be the type of a test data column, which QTest stores in a QVariant. The macro has to
// stand outside any namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(BrowserInstalls::State)

using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// One Firefox extension id, despite the plural name; callers wrap it as {ids} where a list is
// wanted. Chromium browsers are matched by the origin below instead.
const QString ids = QStringLiteral("extension@lumavesper.com");
const QString origin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/");
// Serves as text to write and compare. The tests that really start a program pass their own path,
// echoHost or realHost, instead.
const QString host = QStringLiteral("/opt/lv/libexec/lumavesper/lumavesper-extension");

// "key kind appId manifestDir" with HOME shown as ~, for readable comparisons.
QStringList describe(const QList<Install> &installs)
{
    // Indexed by int(install.kind), so the order must follow the enumerators of Kind; a new kind
    // needs its word here, or the lookup reads past the end.
    static const char *kinds[] = {"package", "flatpak", "snap"};
    QStringList out;
    for (const Install &install : installs) {
        QString dir = install.manifestDir;
        dir.replace(QDir::homePath(), QStringLiteral("~"));
        // A dash keeps the place of an empty field, so the line has four parts either way:
        // Chromium's Snap, with no manifest folder, reads "chromium snap chromium -".
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(install.key, QLatin1String(kinds[int(install.kind)]),
                        install.appId.isEmpty() ? QStringLiteral("-") : install.appId,
                        dir.isEmpty() ? QStringLiteral("-") : dir);
    }
    return out;
}

} // namespace

// Browser installs on fixture homes: a package (its profile or configuration folder, or its
// program on PATH), a Flatpak (its ~/.var/app folder) and a Snap (its ~/snap folder), what is
// written for each, and the Flatpak launcher run for real.
class TestBrowserInstalls : public QObject
{
    Q_OBJECT

private:
    // Holds the homes and the shared data folder. It outlives the single tests and is deleted with
    // the test object.
    QTemporaryDir m_dir;
    // The folder for fake programs, set anew by init(); a path kept from an earlier test would be
    // stale.
    QString m_bin;

    // flatpak-spawn's stand-in on PATH: drops its own options, runs the rest of its arguments.
    [[nodiscard]] bool writeFlatpakSpawnStandIn() const
    {
        // The loop shifts away leading words that begin with "--" and stops at the first other
        // word, so "--host /x/prog a b" runs "/x/prog a b". An option whose value came as a
        // separate word would leave that value as the program to run. Quoting "$@" keeps arguments
        // with spaces whole.
        return writeFile(
            m_bin + QStringLiteral("/flatpak-spawn"),
            "#!/bin/sh\n"
            "# Stands in for flatpak-spawn: runs its arguments after its options.\n"
            "while [ $# -gt 0 ]; do case \"$1\" in --*) shift ;; *) break ;; esac; done\n"
            "exec \"$@\"\n",
            true);
    }

    // Runs a new detection on each call, so the browser's folder must exist before it is called.
    // With no match it returns a default Install rather than failing, which the caller has to
    // notice from the fields it checks.
    [[nodiscard]] Install find(const QString &key, Kind kind) const
    {
        // The qualification is needed: inside this class a plain detect() would name the test
        // slot. The same holds for status() and connectFlatpak(), while launcher() and
        // launcherPath() have no namesake here.
        for (const Install &install : BrowserInstalls::detect()) {
            if (install.key == key && install.kind == kind)
                return install;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // GLib reads the data home once per process: desktop entries live in one place for all.
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // Must be set before anything makes GLib look up the data home, hence here and not in
        // init(). The Flatpak overrides in connectFlatpak() are placed below the same folder.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        // Points at a folder the tests do not create, so that desktop entries installed on the
        // machine cannot change the names and icons found.
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("none")).toUtf8());
        QVERIFY(writeFile(data + QStringLiteral("/applications/org.mozilla.firefox.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Firefox Web "
                          "Browser\nIcon=org.mozilla.firefox\n"
                          "Exec=/bin/true %u\n"));
        // Snap names its exported entries "snap_app.desktop", hence the doubled word. The
        // differing name and icon let names() tell this entry from the built-in "Chromium".
        QVERIFY(writeFile(data + QStringLiteral("/applications/chromium_chromium.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Chromium "
                          "(Snap)\nIcon=/snap/chromium/icon.png\n"
                          "Exec=/bin/true %U\n"));
    }

    void init()
    {
        // Has to come first, since the tests build all their paths from QDir::homePath() and
        // m_bin. The exact lists in detect() also depend on it: a folder left over from the
        // previous row would show up as an extra install.
        m_bin = TestFiles::freshHome(m_dir.path());
        QVERIFY(!m_bin.isEmpty());
        // Only the row's programs, and cat for the launcher's stand-in host.
        QVERIFY(QFile::link(QStringLiteral("/bin/cat"), m_bin + QStringLiteral("/cat")));
    }

    void detect_data()
    {
        QTest::addColumn<QStringList>("dirs");     // under HOME
        QTest::addColumn<QStringList>("programs"); // on PATH; "name>snap" hands over to a Snap
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("Firefox package")
            << QStringList{".mozilla/firefox"} << QStringList{}
            << QStringList{"firefox package - ~/.mozilla/native-messaging-hosts"};
        QTest::newRow("Firefox Flatpak")
            << QStringList{".var/app/org.mozilla.firefox"} << QStringList{}
            << QStringList{"firefox flatpak org.mozilla.firefox "
                           "~/.var/app/org.mozilla.firefox/.mozilla/native-messaging-hosts"};
        // Through the portal, the Snap reads the usual folder.
        QTest::newRow("Firefox Snap")
            << QStringList{"snap/firefox"} << QStringList{}
            << QStringList{"firefox snap firefox ~/.mozilla/native-messaging-hosts"};
        // The lists are compared in order, so this row also fixes package, Flatpak, Snap as the
        // sequence for one browser. The package and the Snap share one manifest folder yet remain
        // separate installs.
        QTest::newRow("Firefox three ways")
            << QStringList{".mozilla/firefox", ".var/app/org.mozilla.firefox", "snap/firefox"}
            << QStringList{}
            << QStringList{"firefox package - ~/.mozilla/native-messaging-hosts",
                           "firefox flatpak org.mozilla.firefox "
                           "~/.var/app/org.mozilla.firefox/.mozilla/native-messaging-hosts",
                           "firefox snap firefox ~/.mozilla/native-messaging-hosts"};
        QTest::newRow("LibreWolf Flatpak")
            << QStringList{".var/app/io.gitlab.librewolf-community"} << QStringList{}
            << QStringList{
                   "librewolf flatpak io.gitlab.librewolf-community "
                   "~/.var/app/io.gitlab.librewolf-community/.librewolf/native-messaging-hosts"};
        QTest::newRow("Chromium package by folder")
            << QStringList{".config/chromium"} << QStringList{}
            << QStringList{"chromium package - ~/.config/chromium/NativeMessagingHosts"};
        // No folder exists in this row: the program alone counts as an install, and the manifest
        // folder is reported before anything has created it.
        QTest::newRow("Chrome package by program")
            << QStringList{} << QStringList{"google-chrome-stable"}
            << QStringList{"google-chrome package - ~/.config/google-chrome/NativeMessagingHosts"};
        QTest::newRow("Chromium Flatpak")
            << QStringList{".var/app/org.chromium.Chromium"} << QStringList{}
            << QStringList{"chromium flatpak org.chromium.Chromium "
                           "~/.var/app/org.chromium.Chromium/config/chromium/NativeMessagingHosts"};
        QTest::newRow("Brave and Edge Flatpaks")
            << QStringList{".var/app/com.brave.Browser", ".var/app/com.microsoft.Edge"}
            << QStringList{}
            << QStringList{
                   "brave flatpak com.brave.Browser "
                   "~/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/"
                   "NativeMessagingHosts",
                   "microsoft-edge flatpak com.microsoft.Edge "
                   "~/.var/app/com.microsoft.Edge/config/microsoft-edge/NativeMessagingHosts"};
        // The dash means an empty manifestDir: this install is listed although there is nowhere to
        // write a manifest for it.
        QTest::newRow("Chromium Snap") << QStringList{"snap/chromium"} << QStringList{}
                                       << QStringList{"chromium snap chromium -"};
        // Ubuntu's chromium-browser package only starts the Snap.
        QTest::newRow("Ubuntu's Snap hand-over")
            << QStringList{} << QStringList{"chromium-browser>snap"}
            << QStringList{"chromium snap chromium -"};
    }

    void detect()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QStringList, programs);
        QFETCH(QStringList, expected);
        for (const QString &dir : dirs)
            QVERIFY(QDir().mkpath(QDir::homePath() + u'/' + dir));
        for (const QString &program : programs) {
            // For "chromium-browser>snap" the name is "chromium-browser" and the script's second
            // line is exec /snap/bin/chromium-browser "$@". Without the suffix the script is just
            // the shebang line. The hand-over row therefore differs from a package only in the
            // file's content, and must yield a Snap and no package.
            const QString name = program.section(u'>', 0, 0);
            const QByteArray body = program.endsWith(QLatin1String(">snap"))
                ? QByteArrayLiteral("#!/bin/sh\nexec /snap/bin/") + name.toUtf8() + " \"$@\"\n"
                : QByteArrayLiteral("#!/bin/sh\n");
            QVERIFY(writeFile(m_bin + u'/' + name, body, true));
        }
        QCOMPARE(describe(BrowserInstalls::detect()), expected);

        // Writing every manifest the app writes on its own never touches a Flatpak's folder.
        NativeHost::install(host, {ids}, {origin}, NativeHost::targets({}));
        for (const QString &dir : dirs) {
            // Only Flatpak rows are checked, because the install call above may well write into
            // the folders of the other kinds.
            if (dir.startsWith(QLatin1String(".var/app/")))
                QVERIFY(QDir(QDir::homePath() + u'/' + dir).isEmpty());
        }
    }

    // Name and icon come from the install's desktop entry, else the built-in name.
    void names()
    {
        // Three cases: a Flatpak and a Snap whose desktop entries initTestCase() wrote, and
        // Vivaldi, which has none and so must fall back.
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.var/app/org.mozilla.firefox")));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/snap/chromium")));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.var/app/com.vivaldi.Vivaldi")));
        const Install firefox = find(QStringLiteral("firefox"), Kind::Flatpak);
        QCOMPARE(firefox.desktopId, QStringLiteral("org.mozilla.firefox.desktop"));
        QCOMPARE(firefox.name, QStringLiteral("Firefox Web Browser"));
        QCOMPARE(firefox.icon, QStringLiteral("org.mozilla.firefox"));
        const Install chromium = find(QStringLiteral("chromium"), Kind::Snap);
        QCOMPARE(chromium.name, QStringLiteral("Chromium (Snap)"));
        QCOMPARE(chromium.icon, QStringLiteral("/snap/chromium/icon.png"));
        const Install vivaldi = find(QStringLiteral("vivaldi"), Kind::Flatpak);
        // An empty desktopId alone would also fit the default Install that find() returns on no
        // match; the name check below is what proves Vivaldi was found.
        QCOMPARE(vivaldi.desktopId, QString());
        QCOMPARE(vivaldi.name, QStringLiteral("Vivaldi"));
        QCOMPARE(vivaldi.icon, QString());
    }

    void status_data()
    {
        QTest::addColumn<QString>("dir"); // what is installed, under HOME
        QTest::addColumn<QString>("key");
        // Kept as int, since only State is declared as a metatype here; status() casts it back to
        // Kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>(
            "manifest"); // written into the install's manifest folder: "ours", "other host", ""
        QTest::addColumn<bool>("withOrigins");
        // The rows pass enumerators of exactly this type; QTest checks the type of each value
        // against its column.
        QTest::addColumn<BrowserInstalls::State>("expected");
        const int package = int(Kind::Package);
        const int snap = int(Kind::Snap);
        QTest::newRow("package, no manifest")
            << ".mozilla/firefox"
            << "firefox" << package << "" << true << State::NeedsRepair;
        QTest::newRow("package, ours") << ".mozilla/firefox"
                                       << "firefox" << package << "ours" << true << State::Ready;
        QTest::newRow("package, another copy's host")
            << ".mozilla/firefox"
            << "firefox" << package << "other host" << true << State::NeedsRepair;
        QTest::newRow("Chromium, ours") << ".config/chromium"
                                        << "chromium" << package << "ours" << true << State::Ready;
        QTest::newRow("Chromium, no origin allowed")
            << ".config/chromium"
            << "chromium" << package << "ours" << false << State::NoExtension;
        QTest::newRow("Firefox Snap, ours") << "snap/firefox"
                                            << "firefox" << snap << "ours" << true << State::Ready;
        // The manifest cell has to stay empty here: this install has no manifest folder, so
        // status() would build a path directly below the root.
        QTest::newRow("Chromium Snap") << "snap/chromium"
                                       << "chromium" << snap << "" << true << State::CannotConnect;
        // With the row above, shows that CannotConnect outranks NoExtension: the missing origin
        // makes no difference when the browser cannot be reached at all.
        QTest::newRow("Chromium Snap, no origin allowed")
            << "snap/chromium"
            << "chromium" << snap << "" << false << State::CannotConnect;
        // A manifest naming the host directly is not enough for a Flatpak, which needs the
        // launcher that connectFlatpak() writes, so the state is still NeedsConnect.
        QTest::newRow("Firefox Flatpak")
            << ".var/app/org.mozilla.firefox"
            << "firefox" << int(Kind::Flatpak) << "ours" << true << State::NeedsConnect;
    }

    void status()
    {
        QFETCH(QString, dir);
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, manifest);
        QFETCH(bool, withOrigins);
        QFETCH(BrowserInstalls::State, expected);
        QVERIFY(QDir().mkpath(QDir::homePath() + u'/' + dir));
        const Install install = find(key, Kind(kind));
        // Catches the default Install from find(), whose empty manifestDir would otherwise send
        // the write below to the wrong place.
        QCOMPARE(install.key, key);
        const QStringList origins = withOrigins ? QStringList{origin} : QStringList{};
        if (!manifest.isEmpty()) {
            const QString program = manifest == QLatin1String("ours")
                ? host
                : QStringLiteral("/elsewhere/lumavesper-extension");
            // The manifest is written with the origin even when withOrigins is false, so in the
            // "no origin allowed" row NoExtension stems from the empty list passed to status(),
            // not from the file.
            QVERIFY(writeFile(
                install.manifestDir + QStringLiteral("/com.lumavesper.app.extension.json"),
                NativeHost::manifest(install.family, program,
                                     install.family == Family::Firefox ? QStringList{ids}
                                                                       : QStringList{origin})));
        }
        const Status status = BrowserInstalls::status(install, host, {ids}, origins);
        QCOMPARE(status.state, expected);
        // The path is reported only for Ready. In the "another copy's host" and Firefox Flatpak
        // rows a manifest does exist on disk, and the path must be empty all the same.
        QCOMPARE(status.manifestPath.isEmpty(), expected != State::Ready);
    }

    // Connecting a Flatpak: a launcher and a manifest naming it, both inside the Flatpak's own
    // folder; ready once the user's override lets it talk to Flatpak.
    void connectFlatpak()
    {
        const QString root = QDir::homePath() + QStringLiteral("/.var/app/org.chromium.Chromium");
        QVERIFY(QDir().mkpath(root));
        const Install install = find(QStringLiteral("chromium"), Kind::Flatpak);
        QCOMPARE(BrowserInstalls::status(install, host, {ids}, {origin}).state,
                 State::NeedsConnect);

        QVERIFY(BrowserInstalls::connectFlatpak(install, host, {ids}, {origin}));
        const QString launch = root + QStringLiteral("/lumavesper/lumavesper-extension");
        QCOMPARE(launcherPath(install), launch);
        QVERIFY(QFileInfo(launch).isExecutable());
        // The file must match launcher(host) byte for byte, which is also how a launcher for
        // another host path is told apart further down.
        QCOMPARE(readFile(launch), launcher(host));
        const QJsonObject manifest =
            QJsonDocument::fromJson(
                readFile(
                    root
                    + QStringLiteral(
                        "/config/chromium/NativeMessagingHosts/com.lumavesper.app.extension.json")))
                .object();
        // The manifest names the launcher inside the Flatpak's folder, not the host, which the
        // launcher in turn starts.
        QCOMPARE(manifest.value(u"path").toString(), launch);
        QCOMPARE(manifest.value(u"allowed_origins").toArray(), QJsonArray{origin});
        QCOMPARE(BrowserInstalls::status(install, host, {ids}, {origin}).state,
                 State::NeedsPermission);

        const QString overrides = qEnvironmentVariable("XDG_DATA_HOME")
            + QStringLiteral("/flatpak/overrides/org.chromium.Chromium");
        // The leading [Context] group makes sure the permission is found in its own group and not
        // just at the top of the file.
        QVERIFY(writeFile(
            overrides,
            "[Context]\nshared=network;\n\n[Session Bus Policy]\norg.freedesktop.Flatpak=talk\n"));
        QCOMPARE(BrowserInstalls::status(install, host, {ids}, {origin}).state, State::Ready);
        QVERIFY(flatpakMaySpawn(QStringLiteral("org.chromium.Chromium")));
        // The name is still listed but with "none", so the value has to be read; its mere presence
        // must not count as permission.
        QVERIFY(writeFile(overrides, "[Session Bus Policy]\norg.freedesktop.Flatpak=none\n"));
        QCOMPARE(BrowserInstalls::status(install, host, {ids}, {origin}).state,
                 State::NeedsPermission);
        // The data home outlives this test, so a leftover override would still apply to Chromium
        // in later ones.
        QFile::remove(overrides);

        QCOMPARE(flatpakPermissionCommand(install.appId),
                 QStringLiteral("flatpak override --user --talk-name=org.freedesktop.Flatpak "
                                "org.chromium.Chromium"));

        // The host moved: repairing rewrites the connected Flatpak's launcher only.
        const QString firefoxRoot =
            QDir::homePath() + QStringLiteral("/.var/app/org.mozilla.firefox");
        QVERIFY(QDir().mkpath(firefoxRoot));
        const QString moved = QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension");
        // The launcher on disk still names the old host. The override is gone as well, so this
        // also shows that an outdated launcher is reported before a missing permission.
        QCOMPARE(BrowserInstalls::status(install, moved, {ids}, {origin}).state,
                 State::NeedsConnect);
        repairConnectedFlatpaks(BrowserInstalls::detect(), moved, {ids}, {origin});
        QCOMPARE(readFile(launch), launcher(moved));
        // Firefox is detected and passed to the repair too, but was never connected, so nothing
        // may be created for it.
        QVERIFY(QDir(firefoxRoot).isEmpty());
    }

    // Unregistering takes the launcher and its manifest out again; a file of the launcher's name
    // that the app did not write stays.
    void disconnect()
    {
        const QString chromium =
            QDir::homePath() + QStringLiteral("/.var/app/org.chromium.Chromium");
        const QString firefox = QDir::homePath() + QStringLiteral("/.var/app/org.mozilla.firefox");
        QVERIFY(QDir().mkpath(chromium));
        // Same path as the app's launcher but different content, which is the only thing that
        // marks it as the user's own.
        QVERIFY(writeFile(firefox + QStringLiteral("/lumavesper/lumavesper-extension"),
                          "#!/bin/sh\nexec mine\n", true));
        QVERIFY(BrowserInstalls::connectFlatpak(find(QStringLiteral("chromium"), Kind::Flatpak),
                                                host, {ids}, {origin}));
        const QString manifest =
            chromium
            + QStringLiteral(
                "/config/chromium/NativeMessagingHosts/com.lumavesper.app.extension.json");
        QVERIFY(QFileInfo::exists(manifest));
        // Unlike targets({}), which leaves Flatpak folders alone in detect(), this list has to
        // cover them, or uninstalling would miss the manifest of a connected Flatpak.
        const QList<NativeHost::Target> every = NativeHost::everyTarget({});
        QVERIFY(every.contains(
            NativeHost::Target{Family::Chromium, QFileInfo(manifest).absolutePath()}));
        NativeHost::uninstall(every);
        // The returned list names the launchers removed; Firefox's foreign script must be absent
        // from it as well as still on disk.
        QCOMPARE(disconnectFlatpaks(BrowserInstalls::detect()),
                 QStringList{chromium + QStringLiteral("/lumavesper/lumavesper-extension")});
        QVERIFY(!QFileInfo::exists(manifest));
        QVERIFY(!QFileInfo::exists(chromium + QStringLiteral("/lumavesper")));
        QVERIFY(QFileInfo::exists(firefox + QStringLiteral("/lumavesper/lumavesper-extension")));
    }

    // The launcher with a stand-in for Flatpak's flatpak-spawn, which this machine does not have:
    // the stand-in drops its own options and runs the rest of its arguments right here, as
    // flatpak-spawn --host runs them outside the sandbox. The browser's arguments and the bytes
    // on both standard streams reach the program the launcher names, and come back.
    void launcherRuns()
    {
        QVERIFY(writeFlatpakSpawnStandIn());
        const QString record = QDir::homePath() + QStringLiteral("/arguments");
        // The apostrophe and the space test the launcher's quoting: a path pasted unquoted into
        // the shell script would break at either.
        const QString echoHost = QDir::homePath() + QStringLiteral("/host's folder/echo-host");
        QVERIFY(writeFile(echoHost, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD\"\nexec cat\n",
                          true));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.var/app/org.mozilla.firefox")));
        const Install install = find(QStringLiteral("firefox"), Kind::Flatpak);
        QVERIFY(BrowserInstalls::connectFlatpak(install, echoHost, {ids}, {}));

        QProcess browser;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECORD"), record);
        browser.setProcessEnvironment(env);
        // Firefox starts a native host with the manifest's path and the extension's id, in this
        // order.
        const QStringList arguments{
            install.manifestDir + QStringLiteral("/com.lumavesper.app.extension.json"), ids};
        browser.start(launcherPath(install), arguments);
        QVERIFY(browser.waitForStarted());
        // Native messaging puts a 4-byte length in the machine's byte order before the JSON; here
        // it is 15 (0x0f), little-endian, for {"type":"sync"}. The explicit size 4 is needed
        // because the zero bytes would otherwise end the string after one byte.
        const QByteArray frame =
            QByteArray("\x0f\x00\x00\x00", 4) + QByteArrayLiteral("{\"type\":\"sync\"}");
        browser.write(frame);
        // Gives the child end of input once the frame is written. Without it cat would keep
        // reading and the wait below would run into its 30 seconds.
        browser.closeWriteChannel();
        QVERIFY(browser.waitForFinished(30000));
        QCOMPARE(browser.exitCode(), 0);
        QCOMPARE(browser.readAllStandardOutput(), frame);
        QCOMPARE(QString::fromUtf8(readFile(record)).split(u'\n', Qt::SkipEmptyParts), arguments);
    }

    // The real host through the launcher: a message that is not a sync is answered "unknown".
    void launcherRunsHost()
    {
        QVERIFY(writeFlatpakSpawnStandIn());
        // The build supplies the macro as a string literal, joined here at compile time. With
        // /b/bin the cleaned path is /b/libexec/lumavesper/lumavesper-extension, so the host has
        // to be built before this test runs.
        const QString realHost = QDir::cleanPath(
            QStringLiteral(LUMAVESPER_BIN_DIR "/../libexec/lumavesper/lumavesper-extension"));
        QVERIFY(QFileInfo(realHost).isExecutable());
        QVERIFY(
            QDir().mkpath(QDir::homePath() + QStringLiteral("/.var/app/org.chromium.Chromium")));
        const Install install = find(QStringLiteral("chromium"), Kind::Flatpak);
        QVERIFY(BrowserInstalls::connectFlatpak(install, realHost, {}, {origin}));

        QProcess browser;
        // Chromium browsers pass the calling extension's origin as the first argument, where
        // Firefox passes a path and an id.
        browser.start(launcherPath(install), {origin});
        QVERIFY(browser.waitForStarted());
        // The length is 16 (0x10), one more than in launcherRuns(), as "hello" has one letter more
        // than "sync".
        browser.write(QByteArray("\x10\x00\x00\x00", 4)
                      + QByteArrayLiteral("{\"type\":\"hello\"}"));
        browser.closeWriteChannel();
        QVERIFY(browser.waitForFinished(30000));
        QCOMPARE(browser.exitCode(), 0);
        const QByteArray reply = browser.readAllStandardOutput();
        // More than the length prefix must arrive, so that mid(4) below leaves some JSON to parse.
        // Comparing parsed objects keeps the test independent of spacing.
        QVERIFY(reply.size() > 4);
        QCOMPARE(QJsonDocument::fromJson(reply.mid(4)).object(),
                 (QJsonObject{{QStringLiteral("type"), QStringLiteral("unknown")}}));
    }
};

// Creates a QCoreApplication only, so the tests run without a display. The moc file has to be
// included after the class, because a Q_OBJECT class defined in a .cpp file has no header through
// which its generated code could be built.
QTEST_GUILESS_MAIN(TestBrowserInstalls)
#include "tst_browserinstalls.moc"
