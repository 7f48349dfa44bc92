// The Debian package as a user gets it: built with CPack from this build folder, checked by
// lintian, unpacked into a throwaway root and run from there (app to its first frame, the
// manifests it writes, one sync through the host they name).
#include "shared-state/sharedstate.h"
#include "tests/support/localservice.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Checks the built package in two ways: what it holds (control fields, paths, manifests,
// dependencies) and how its programs behave when started from the unpacked tree. initTestCase
// builds the package once and fills m_deb, m_contents and m_root, which the other tests read. Qt
// Test runs the slots in the order they are declared, and the last three need that: firstFrame has
// the app write its manifests into the home folder, syncThroughInstalledHost starts the host named
// in one of them, and unregister expects them gone. Outside programs go through run(), except the
// tar listing, which needs input.
const QString buildDir = QStringLiteral(LUMAVESPER_BUILD_DIR);

// The defaults describe a program that never started, so a caller testing either finished or
// exitCode sees a failure.
struct Run {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and keeps its two output streams apart. A crash or a kill after the
// timeout gives exitCode -1, which no normal exit yields; finished is false only when the program
// did not start or ran out of time.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    // Ends the child's standard input, so a program that reads it gets end of file instead of
    // waiting until the timeout.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits again so that the killed process has ended before its exit status and remaining
        // output are read.
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// "a (>= 1), b | c" -> {{"a"}, {"b", "c"}}, versions dropped.
QList<QStringList> dependencyGroups(const QString &field)
{
    QList<QStringList> groups;
    for (const QString &group : field.split(u',', Qt::SkipEmptyParts)) {
        QStringList names;
        for (QString alternative : group.split(u'|')) {
            // Trimmed first: the part after a bar begins with a blank, and section() would then
            // return the empty text before it.
            alternative = alternative.trimmed();
            // Cuts at the first blank, then at the first colon: "python3:any (>= 3.9)" becomes
            // "python3:any", then "python3".
            names << alternative.section(u' ', 0, 0).section(u':', 0, 0);
        }
        groups << names;
    }
    return groups;
}

QString manifestPath(const QString &dir)
{
    return dir + QStringLiteral("/com.lumavesper.app.extension.json");
}

// A file that is missing or holds no JSON object gives an empty object, so the callers'
// comparisons fail on an empty value.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Full path of the one package that initTestCase found.
    QString m_deb;
    // Folder the package is unpacked into; a packaged path is appended to it as it stands, leading
    // slash included.
    QString m_root;
    QStringList m_contents; // paths in the package, "/usr/bin/lumavesper"

    // The host inside the unpacked tree. The manifests the app writes must name this path, while
    // the system-wide ones shipped in the package name the same path without m_root.
    [[nodiscard]] QString installedHost() const
    {
        return m_root + QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension");
    }
    // Reads one control field. The exit code is not looked at: if dpkg-deb fails, the result is
    // empty and the caller's comparison fails.
    [[nodiscard]] QString field(const QString &name) const
    {
        return QString::fromUtf8(
                   run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out)
            .trimmed();
    }
    // The manifest paths as packaged, without m_root. contents() allows nothing else under /etc
    // but these and their parent folders, and systemManifests() expects exactly this list as the
    // conffiles, so a browser added to the package must be added here too.
    [[nodiscard]] static QStringList chromiumSystemManifests()
    {
        QStringList out;
        for (const char *dir :
             {"chromium", "opt/chrome", "brave", "opt/brave", "opt/vivaldi", "opt/edge"})
            out << QStringLiteral(
                       "/etc/%1/native-messaging-hosts/com.lumavesper.app.extension.json")
                       .arg(QLatin1String(dir));
        return out;
    }
    // Folders of the manifests in the user's home. Firefox's must stay first, since
    // syncThroughInstalledHost takes the first entry and runs it with --firefox. XDG_CONFIG_HOME
    // is used without a fallback, so it must be set for this test.
    [[nodiscard]] QStringList manifestDirs() const
    {
        const QString home = QDir::homePath();
        return {home + QStringLiteral("/.mozilla/native-messaging-hosts"),
                home + QStringLiteral("/.librewolf/native-messaging-hosts"),
                qEnvironmentVariable("XDG_CONFIG_HOME")
                    + QStringLiteral("/chromium/NativeMessagingHosts")};
    }
    // The installed app with the local service as its service, in this test's session.
    [[nodiscard]] Run runApp(const LocalService &service, const QStringList &arguments) const
    {
        // Starts from the test's own environment, so the app shares its home folder, XDG folders
        // and session; only the variables below differ.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"), service.origin());
        env.insert(QStringLiteral("LUMAVESPER_MEDIA_ORIGIN"), service.origin() + u'/');
        env.insert(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        env.insert(QStringLiteral("LUMAVESPER_BROWSER"), QStringLiteral("true"));
        return run(m_root + QStringLiteral("/usr/bin/lumavesper"), arguments, env, 120000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        const Run cpack =
            run(QStringLiteral("cpack"),
                {QStringLiteral("--config"), buildDir + QStringLiteral("/CPackConfig.cmake"),
                 QStringLiteral("-B"), m_work.filePath(QStringLiteral("out"))});
        QVERIFY2(cpack.finished && cpack.exitCode == 0, cpack.out + cpack.err);
        const QStringList debs = QDir(m_work.filePath(QStringLiteral("out")))
                                     .entryList({QStringLiteral("lumavesper_*.deb")}, QDir::Files);
        // Exactly one match is required, so the tests below cannot pick up the wrong package.
        QCOMPARE(debs.size(), 1);
        m_deb = m_work.filePath(QStringLiteral("out/") + debs.first());

        // The package's file tree comes out as a tar archive, which is binary, so its bytes go on
        // to tar unchanged.
        const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--fsys-tarfile"), m_deb});
        QCOMPARE(list.exitCode, 0);
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-t")});
        QVERIFY(tar.waitForStarted());
        tar.write(list.out);
        // tar needs the end of its input to finish; without this the wait below would run into its
        // timeout.
        tar.closeWriteChannel();
        QVERIFY(tar.waitForFinished());
        for (const QString &line :
             QString::fromUtf8(tar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            // Turns tar's names into absolute paths without a final slash: "./usr/bin/" becomes
            // "/usr/bin/", then "/usr/bin". The root entry "./" becomes "/" and is kept by the
            // size test.
            QString path = line.startsWith(u'.') ? line.mid(1) : line;
            if (path.size() > 1 && path.endsWith(u'/'))
                path.chop(1);
            m_contents << path;
        }

        m_root = m_work.filePath(QStringLiteral("root"));
        // This only unpacks the files: no maintainer script runs and the system's package database
        // is not touched.
        const Run extract = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(extract.exitCode == 0, extract.err);
    }

    void control()
    {
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("lumavesper"));
        // The built version followed by the Debian revision: 1.2.0 would give 1.2.0-1.
        QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(LUMAVESPER_VERSION "-1"));
        const QString depends = field(QStringLiteral("Depends"));
        // From dpkg-shlibdeps: the libraries the executables link.
        for (const char *library : {"libqt6quick6", "libsecret-1-0", "libc6"})
            QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
    }

    void lintian()
    {
        // Only tags of severity error fail the test; warnings do not.
        const Run lintian = run(QStringLiteral("lintian"),
                                {QStringLiteral("--fail-on"), QStringLiteral("error"), m_deb});
        QVERIFY2(lintian.finished && lintian.exitCode == 0, lintian.out + lintian.err);
    }

    void contents()
    {
        // The paths that must be there. This list catches missing files only; the loop over
        // m_contents further down works the other way round and catches files that should not be
        // there.
        QStringList expected{
            QStringLiteral("/usr/bin/lumavesper"),
            QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension"),
            QStringLiteral("/usr/share/applications/com.lumavesper.app.desktop"),
            QStringLiteral("/usr/share/metainfo/com.lumavesper.app.metainfo.xml"),
            QStringLiteral("/usr/share/dbus-1/services/com.lumavesper.app.service"),
            QStringLiteral("/usr/share/icons/hicolor/scalable/apps/com.lumavesper.app.svg"),
            QStringLiteral("/usr/share/doc/lumavesper/copyright"),
            QStringLiteral("/usr/share/doc/lumavesper/changelog.Debian.gz"),
            QStringLiteral("/usr/share/man/man1/lumavesper.1.gz"),
        };
        for (const QString &size : QStringLiteral(LUMAVESPER_ICON_SIZES).split(u' '))
            expected << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/com.lumavesper.app.png")
                            .arg(size);
        // The app's folder ships whole, whatever the build put into the extension's bundle.
        const QString appDir = buildDir + QStringLiteral("/lib/lumavesper");
        // Hidden files count as well, so a dot file in the bundle that the install step leaves out
        // is noticed.
        for (QDirIterator it(appDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            expected << QStringLiteral("/usr/lib/lumavesper/")
                    + QDir(appDir).relativeFilePath(it.next());
        for (const QString &path : expected)
            QVERIFY2(m_contents.contains(path), qPrintable(path));

        // Under /usr, save the Chromium family's system-wide manifests under /etc.
        const QStringList etc = chromiumSystemManifests();
        for (const QString &path : std::as_const(m_contents)) {
            // The archive lists folders too, so the parents of an allowed manifest must pass:
            // /etc, /etc/opt and /etc/opt/chrome all lead to Chrome's. The added slash makes whole
            // folder names match, so /etc/op would not pass. The root itself would become "//"
            // here and is therefore allowed by name below.
            const bool etcFolder =
                std::any_of(etc.cbegin(), etc.cend(), [&path](const QString &manifest) {
                    return manifest.startsWith(path + u'/');
                });
            QVERIFY2(path == u'/' || path == QLatin1String("/usr")
                         || path.startsWith(QLatin1String("/usr/")) || etc.contains(path)
                         || etcFolder,
                     qPrintable(path));
            // Tools and tests stay out.
            QVERIFY2(!path.contains(QLatin1String("devservice"))
                         && !path.contains(QLatin1String("browser-side"))
                         && !path.contains(QLatin1String("/tst_"))
                         && !path.startsWith(QLatin1String("/usr/include")),
                     qPrintable(path));
        }
        // The executables are built for the install tree: no build-folder run path.
        for (const QString &exe :
             {QStringLiteral("/usr/bin/lumavesper"),
              QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension")}) {
            // Reads the dynamic section of the unpacked executable. Both tags are looked for
            // because a run path can be stored under either, and the text RUNPATH does not contain
            // RPATH.
            const Run dump = run(QStringLiteral("objdump"), {QStringLiteral("-p"), m_root + exe});
            QCOMPARE(dump.exitCode, 0);
            QVERIFY2(!dump.out.contains("RUNPATH") && !dump.out.contains("RPATH"), qPrintable(exe));
        }
    }

    // Every user's browsers find the installed host before the app ever ran: Firefox's
    // system-wide manifest and each Chromium-family browser's, the latter conffiles.
    void systemManifests()
    {
        const QStringList chromium = chromiumSystemManifests();
        const QString firefox = QStringLiteral(
            "/usr/lib/mozilla/native-messaging-hosts/com.lumavesper.app.extension.json");
        for (const QString &path : chromium + QStringList{firefox}) {
            QVERIFY2(m_contents.contains(path), qPrintable(path));
            QFile file(m_root + path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Keeps just the two bits for other users and wants the read bit alone: every user's
            // browser can read the manifest, and other users cannot write to it.
            QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                     QFileDevice::ReadOther);
            const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
            QCOMPARE(manifest.value(u"name").toString(),
                     QStringLiteral("com.lumavesper.app.extension"));
            // The final path on a user's system, without m_root, since these manifests are fixed
            // when the package is built.
            QCOMPARE(manifest.value(u"path").toString(),
                     QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension"));
            QCOMPARE(manifest.value(u"type").toString(), QStringLiteral("stdio"));
            // Firefox names the extensions it lets in by id, the Chromium family by origin.
            // SkipEmptyParts makes an empty id setting an empty array and not an array with one
            // empty id.
            if (path == firefox) {
                QCOMPARE(
                    manifest.value(u"allowed_extensions").toArray(),
                    QJsonArray::fromStringList(
                        QStringLiteral(LUMAVESPER_EXTENSION_IDS).split(u',', Qt::SkipEmptyParts)));
            } else {
                // Only the type is checked, as the list of origins may be empty.
                QVERIFY(manifest.value(u"allowed_origins").isArray());
            }
        }
        const Run conffiles = run(QStringLiteral("dpkg-deb"),
                                  {QStringLiteral("--info"), m_deb, QStringLiteral("conffiles")});
        QCOMPARE(conffiles.exitCode, 0);
        QStringList listed = QString::fromUtf8(conffiles.out).split(u'\n', Qt::SkipEmptyParts);
        listed.sort();
        QStringList want = chromium;
        // Both lists are sorted because their order does not matter. They must be equal, so
        // Firefox's manifest, which lies under /usr, must not be listed as a conffile.
        want.sort();
        QCOMPARE(listed, want);
    }

    // dpkg-shlibdeps cannot see the QML modules the screens import; each must be declared, and
    // every declared dependency must be one that this machine can satisfy.
    void dependencies()
    {
        const QString depends = field(QStringLiteral("Depends"));
        const QList<QStringList> groups = dependencyGroups(depends);
        QStringList declared;
        // Flattens the groups: a module's package counts as declared even when it is just one of
        // several alternatives.
        for (const QStringList &group : groups)
            declared << group;

        const QString qmlDir = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
        // The scanner reads the app's QML sources and prints the imports as a JSON array, with the
        // folder of each module it could find.
        const Run scan =
            run(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)
                    + QStringLiteral("/qmlimportscanner"),
                {QStringLiteral("-rootPath"), QStringLiteral(LUMAVESPER_SOURCE_DIR "/app"),
                 QStringLiteral("-importPath"), qmlDir, QStringLiteral("-importPath"),
                 buildDir + QStringLiteral("/qml")});
        QCOMPARE(scan.exitCode, 0);
        const QJsonArray imports = QJsonDocument::fromJson(scan.out).array();
        QVERIFY(!imports.isEmpty());
        int systemModules = 0;
        for (const QJsonValue entry : imports) {
            const QString path = entry.toObject().value(u"path").toString();
            // An import without a path gives an empty string and is skipped here too.
            if (!path.startsWith(qmlDir + u'/'))
                continue; // the app's own modules, built into it
            ++systemModules;
            // Asks dpkg which package owns the module's qmldir file. An answer such as
            // "qml6-module-qtquick:amd64: /usr/lib/..." is cut at the first colon, which leaves
            // the bare package name as dependencyGroups() gives it.
            const Run owner = run(QStringLiteral("dpkg-query"),
                                  {QStringLiteral("-S"), path + QStringLiteral("/qmldir")});
            QVERIFY2(owner.exitCode == 0, qPrintable(path));
            const QString package = QString::fromUtf8(owner.out).section(u':', 0, 0).trimmed();
            QVERIFY2(declared.contains(package),
                     qPrintable(entry.toObject().value(u"name").toString()
                                + QStringLiteral(" needs ") + package));
        }
        // Had every import been skipped, the loop would have checked nothing and still passed.
        QVERIFY(systemModules > 0);

        for (const QStringList &group : groups) {
            // One alternative is enough: for "b | c" the group holds if only c is there.
            bool installed = false;
            for (const QString &name : group) {
                const Run status =
                    run(QStringLiteral("dpkg-query"),
                        {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), name});
                installed = installed || status.out.endsWith("installed");
            }
            QVERIFY2(installed, qPrintable(group.join(QLatin1String(" | "))));
        }
    }

    // The installed app reaches its first frame, and its manifests name the installed host.
    void firstFrame()
    {
        // A user of each browser family: the app writes manifests for the browsers present.
        QVERIFY(
            QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/chromium")));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.mozilla/firefox")));
        QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.librewolf")));
        // Stays in scope until runApp has returned, so the app has its service for the whole run.
        LocalService service;
        QVERIFY(service.isRunning());
        const Run app = runApp(service, {});
        QVERIFY2(app.finished && app.exitCode == 0, app.err);

        for (const QString &dir : manifestDirs()) {
            const QJsonObject manifest = readJson(manifestPath(dir));
            QCOMPARE(manifest.value(u"name").toString(),
                     QStringLiteral("com.lumavesper.app.extension"));
            // The path must lie in the unpacked tree, so a manifest with the fixed /usr path of
            // the system-wide ones would fail here.
            QCOMPARE(manifest.value(u"path").toString(), installedHost());
        }
    }

    // One sync, started as a browser starts the host: from the path in its manifest.
    void syncThroughInstalledHost()
    {
        // Needs the manifest that firstFrame left behind. Without it the path is empty and the
        // comparison below stops the test before anything is started.
        const QString host =
            readJson(manifestPath(manifestDirs().first())).value(u"path").toString();
        QCOMPARE(host, installedHost());
        const Run sync = run(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-browser-side"),
                             {QStringLiteral("--host"), host, QStringLiteral("--firefox"),
                              QStringLiteral("--seen-now"), QStringLiteral("--on-chart-now"),
                              QStringLiteral("--source"), QStringLiteral("scene:aurora")});
        QVERIFY2(sync.finished && sync.exitCode == 0, sync.err);
        const QJsonObject reply = QJsonDocument::fromJson(sync.out.trimmed()).object();
        QCOMPARE(reply.value(u"type").toString(), QStringLiteral("sync"));

        // The host merged the report into this session's record.
        const std::optional<SharedState::SkinRef> source = SharedState::extSource();
        // Must come before the two lines below, which read through the optional; QVERIFY leaves
        // the test if it is empty. The "scene:aurora" given above is expected back split at the
        // colon, as kind and id.
        QVERIFY(source.has_value());
        QCOMPARE(source->kind, QStringLiteral("scene"));
        QCOMPARE(source->id, QStringLiteral("aurora"));
        QVERIFY(SharedState::timestamp(QStringLiteral("extSeenAt")).has_value());
    }

    // The uninstall step for what the package cannot see: the manifests in the user's home.
    void unregister()
    {
        LocalService service;
        const Run removal = runApp(service, {QStringLiteral("--unregister")});
        QVERIFY2(removal.finished && removal.exitCode == 0, removal.err);
        for (const QString &dir : manifestDirs()) {
            // Both checks are needed: a manifest that was never written would also be absent, but
            // then the app would have no removal to report for it.
            QVERIFY2(removal.out.contains(manifestPath(dir).toUtf8()), removal.out);
            QVERIFY(!QFileInfo::exists(manifestPath(dir)));
        }
    }
};

// The test needs no GUI application of its own, as the app's window belongs to a child process.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
