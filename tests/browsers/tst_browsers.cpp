// The project's own test extension (tests/browsers/extension) in real browsers, Chromium and
// Firefox ESR: the app writes the native-messaging manifests, the browser starts the host named
// in them, the extension syncs through it (background.js says what it sends), the record shows
// each reply arrived right, and the host ends when the extension disconnects while the browser
// goes on running.
//
// The browsers run in a network namespace of their own with only loopback when the system allows
// one (root, as in CI), and in any case with every background service off or pointed at a closed
// loopback port, so nothing reaches any other address. Every wait is bounded.
#include "shared-state/sharedstate.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Where the app finds the host, in the build folder as in the install tree.
const QString hostPath = QDir::cleanPath(
    QStringLiteral(LUMAVESPER_BIN_DIR "/../libexec/lumavesper/lumavesper-extension"));
const QString appPath = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper");
const QString extensionDir = QStringLiteral(LUMAVESPER_TEST_EXTENSION_DIR);
const QString xpiPath = QStringLiteral(LUMAVESPER_TEST_XPI);
const QString firefoxUserJs =
    QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/browsers/firefox-user.js");
const QString manifestName = QStringLiteral("com.lumavesper.app.extension.json");

constexpr double accountAt = 1700000000000.0;
constexpr double pickAt = 1700000000500.0;
const SharedState::Account account{QStringLiteral("tok-browser-test"),
                                   QStringLiteral("browser@example.com")};
const SharedState::SkinRef pick{QStringLiteral("scene"), QStringLiteral("aurora")};
const SharedState::SkinRef nextPick{QStringLiteral("workshop"), QStringLiteral("w-next")};

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

// Chromium's id of an unpacked extension with a "key": the first 128 bits of the SHA-256 of the
// public key, one letter a to p per hex digit.
QString chromiumId(const QString &base64Key)
{
    const QByteArray hex = QCryptographicHash::hash(QByteArray::fromBase64(base64Key.toLatin1()),
                                                    QCryptographicHash::Sha256)
                               .left(16)
                               .toHex();
    QString id;
    for (const char c : hex)
        id += QChar(u'a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    return id;
}

QByteArray readProc(qint64 pid, const char *entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 parentOf(qint64 pid)
{
    // The command name in parentheses may hold spaces; the parent follows the state after it.
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        pid = parentOf(pid);
        if (pid == ancestor)
            return true;
    }
    return false;
}

// Processes of host in this session only: other tests run their own hosts at the same time, each
// in a session with a HOME of its own.
QList<qint64> hostProcesses(const QString &host)
{
    const QString canonicalHost = QFileInfo(host).canonicalFilePath();
    const QByteArray home = "HOME=" + QDir::homePath().toLocal8Bit();
    QList<qint64> out;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        // A host binary rebuilt while it runs shows as "PATH (deleted)".
        if (exe != canonicalHost && exe != canonicalHost + QStringLiteral(" (deleted)"))
            continue;
        if (readProc(pid, "environ").split('\0').contains(home))
            out << pid;
    }
    return out;
}

QStringList arguments(qint64 pid)
{
    QStringList out;
    const QList<QByteArray> parts = readProc(pid, "cmdline").split('\0');
    for (const QByteArray &part : parts) {
        if (!part.isEmpty())
            out << QString::fromLocal8Bit(part);
    }
    return out;
}

// Whether `unshare ARGS` runs and succeeds here.
bool unshareWorks(const QStringList &args)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), args);
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool netnsWorks()
{
    static const bool works = !QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        && unshareWorks({QStringLiteral("--net"), QStringLiteral("ip"), QStringLiteral("link"),
                         QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    return works;
}

bool mountnsWorks()
{
    static const bool works =
        unshareWorks({QStringLiteral("--mount"), QStringLiteral("mount"), QStringLiteral("--bind"),
                      QDir::tempPath(), QDir::tempPath()});
    return works;
}

// A folder mounted over another in the browser's own mount namespace.
struct Bind {
    QString from;
    QString over;
};

// Starts program in a network namespace with only loopback (up) when the system allows it, and
// with binds mounted in a mount namespace of its own (which the caller made sure works); the
// program keeps the process id, so its descendants can be traced to it.
void startIsolated(QProcess &process, const QString &program, const QStringList &args,
                   const QList<Bind> &binds = {})
{
    QStringList unshare;
    QString script;
    if (netnsWorks()) {
        unshare << QStringLiteral("--net");
        script += QStringLiteral("ip link set lo up && ");
    }
    QStringList bindArgs;
    if (!binds.isEmpty()) {
        unshare << QStringLiteral("--mount");
        for (qsizetype i = 0; i < binds.size(); ++i) {
            script +=
                QStringLiteral("mount --bind \"$%1\" \"$%2\" && ").arg(2 * i + 1).arg(2 * i + 2);
            bindArgs << binds[i].from << binds[i].over;
        }
    }
    if (unshare.isEmpty()) {
        process.start(program, args);
        return;
    }
    // sh -c SCRIPT NAME ARGS...: the binds are $1.., then they are shifted off for the program.
    script += QStringLiteral("shift %1 && exec \"$@\"").arg(bindArgs.size());
    process.start(
        QStringLiteral("unshare"),
        unshare
            + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh")}
            + bindArgs + QStringList{program} + args);
}

QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll().right(4000));
}

// A browser in a process group of its own, so that stopping it reaches all its processes.
class Browser
{
public:
    Browser()
    {
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ~Browser() { stop(); }

    QProcess &process() { return m_process; }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(20000)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(10000);
        }
        // Helpers of the browser that outlive it in its group.
        const QDeadlineTimer deadline(10s);
        while (::kill(-group, 0) == 0 && !deadline.hasExpired())
            QTest::qWait(100);
        ::kill(-group, SIGKILL);
    }

private:
    QProcess m_process;
};

} // namespace

class TestBrowsers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_scratch;

    // What the app's own registration writes, for the ids and origins this test allows.
    static bool runApp(const QString &firefoxId, const QString &chromiumOrigin, QString *failure)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMAVESPER_EXTENSION_IDS"), firefoxId);
        env.insert(QStringLiteral("LUMAVESPER_EXTENSION_ORIGINS"), chromiumOrigin);
        // The app must reach no service: a closed loopback port.
        env.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                   QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("LUMAVESPER_MEDIA_ORIGIN"),
                   QStringLiteral("http://127.0.0.1:9/"));
        env.insert(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        startIsolated(app, appPath, {});
        if (!app.waitForFinished(60000)) {
            app.kill();
            app.waitForFinished();
            *failure = QStringLiteral("the app did not quit after its first frame");
            return false;
        }
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
            *failure = QStringLiteral("the app failed: ")
                + QString::fromLocal8Bit(app.readAll().right(2000));
            return false;
        }
        return true;
    }

    // The record as the app leaves it after a sign-in and a pick.
    static void writeSignedInWithPick()
    {
        SharedState::modify([](SharedState::Record &record) {
            record = SharedState::Record();
            SharedState::setAccount(record, account, accountAt);
            SharedState::setPick(record, pick.kind, pick.id, pickAt);
        });
    }

    struct Ids {
        QString firefox;
        QString origin;
    };
    // The test extension's ids: Firefox's from its manifest, Chromium's from its "key" (without
    // which Chromium would give it a random id).
    static Ids extensionIds()
    {
        const QJsonObject extension = readJson(extensionDir + QStringLiteral("/manifest.json"));
        const QString key = extension.value(QLatin1String("key")).toString();
        return {extension.value(QLatin1String("browser_specific_settings"))
                    .toObject()
                    .value(QLatin1String("gecko"))
                    .toObject()
                    .value(QLatin1String("id"))
                    .toString(),
                key.isEmpty() ? QString()
                              : QStringLiteral("chrome-extension://%1/").arg(chromiumId(key))};
    }
    static QString chromiumData() { return configHome() + QStringLiteral("/chromium"); }
    static QString mozilla() { return QDir::homePath() + QStringLiteral("/.mozilla"); }
    // The folders a user of each browser has: the manifests go where a browser is present.
    static bool makeProfiles()
    {
        return QDir().mkpath(chromiumData())
            && QDir().mkpath(mozilla() + QStringLiteral("/firefox/lumavesper-test/extensions"));
    }

    // The extension's conversation with host, started by the browser through manifestPath.
    void converse(const QString &browser, const QString &host, const QString &manifestPath,
                  const QList<Bind> &binds)
    {
        const bool firefox = browser.startsWith(QLatin1String("firefox"));
        const QString program = QStandardPaths::findExecutable(browser);
        QVERIFY2(
            !program.isEmpty(),
            qPrintable(browser
                       + QStringLiteral(" is not installed (scripts/install-deps installs it)")));
        const Ids ids = extensionIds();
        const QString firefoxId = ids.firefox;
        const QString origin = ids.origin;
        const QString profile = mozilla() + QStringLiteral("/firefox/lumavesper-test");
        writeSignedInWithPick();
        QCOMPARE(SharedState::pendingPick(), std::make_optional(pick));
        QVERIFY(hostProcesses(host).isEmpty());

        QStringList args;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The browsers' temporary files go with the test's.
        const QString temp = m_scratch.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        env.insert(QStringLiteral("TMPDIR"), temp);
        if (firefox) {
            QFile::remove(profile + QStringLiteral("/user.js"));
            QFile::remove(profile + QStringLiteral("/extensions/") + firefoxId
                          + QStringLiteral(".xpi"));
            QVERIFY(QFile::copy(firefoxUserJs, profile + QStringLiteral("/user.js")));
            QVERIFY(QFile::copy(xpiPath,
                                profile + QStringLiteral("/extensions/") + firefoxId
                                    + QStringLiteral(".xpi")));
            env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
            env.insert(QStringLiteral("MOZ_DISABLE_AUTO_SAFE_MODE"), QStringLiteral("1"));
            args = {QStringLiteral("-profile"), profile, QStringLiteral("-no-remote"),
                    QStringLiteral("about:blank")};
        } else {
            // Loaded from a copy: a browser may write into an unpacked extension's folder.
            const QString unpacked = m_scratch.filePath(QStringLiteral("extension"));
            QDir(unpacked).removeRecursively();
            QVERIFY(QDir().mkpath(unpacked));
            for (const char *file : {"manifest.json", "background.js"}) {
                QVERIFY(QFile::copy(extensionDir + u'/' + QLatin1String(file),
                                    unpacked + u'/' + QLatin1String(file)));
            }
            args = {
                // Root in CI; the browser's sandbox needs user namespaces it may not have.
                QStringLiteral("--no-sandbox"),
                QStringLiteral("--user-data-dir=") + chromiumData(),
                QStringLiteral("--load-extension=") + unpacked,
                QStringLiteral("--no-first-run"),
                QStringLiteral("--no-default-browser-check"),
                QStringLiteral("--password-store=basic"),
                QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"),
                QStringLiteral("--disable-default-apps"),
                QStringLiteral("--disable-sync"),
                QStringLiteral("--disable-domain-reliability"),
                QStringLiteral("--disable-client-side-phishing-detection"),
                QStringLiteral("--disable-breakpad"),
                QStringLiteral("--safebrowsing-disable-auto-update"),
                QStringLiteral("--metrics-recording-only"),
                QStringLiteral("--no-pings"),
                QStringLiteral(
                    "--disable-features=OptimizationHints,MediaRouter,Translate,"
                    "AutofillServerCommunication,CertificateTransparencyComponentUpdater"),
                QStringLiteral("--proxy-server=127.0.0.1:9"),
                QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                QStringLiteral("about:blank"),
            };
        }

        const QString log = m_scratch.filePath(browser + QStringLiteral(".log"));
        Browser running;
        running.process().setProcessEnvironment(env);
        running.process().setProcessChannelMode(QProcess::MergedChannels);
        running.process().setStandardOutputFile(log);
        startIsolated(running.process(), program, args, binds);
        QVERIFY2(running.process().waitForStarted(30000),
                 qPrintable(running.process().errorString()));

        // Steps 1 to 3 of the extension: each reached only when the reply before was right.
        SharedState::Record record;
        const QDeadlineTimer synced(180s);
        for (;;) {
            record = SharedState::load();
            if (record.contains(QStringLiteral("extOnChartAt")))
                break;
            QVERIFY2(running.running(),
                     qPrintable(QStringLiteral("the browser ended: ") + tail(log)));
            QVERIFY2(!synced.hasExpired(),
                     qPrintable(QStringLiteral("the extension did not finish its syncs; record ")
                                + QString::fromUtf8(
                                    QJsonDocument(record.object()).toJson(QJsonDocument::Compact))
                                + QStringLiteral("\n") + tail(log)));
            QTest::qWait(200);
        }
        QCOMPARE(SharedState::account(record), std::make_optional(account));
        QCOMPARE(record.value(QStringLiteral("accountAt")).toDouble(), accountAt + 1);
        QCOMPARE(SharedState::extSource(record), std::make_optional(pick));
        QCOMPARE(record.value(QStringLiteral("extSeenAt")).toDouble(), pickAt);
        QCOMPARE(record.value(QStringLiteral("extOnChartAt")).toDouble(), accountAt + 1);
        QCOMPARE(
            record.value(QStringLiteral("pick")).toObject().value(QLatin1String("at")).toDouble(),
            pickAt);
        // The skin the browser reports is the pick: it is on the chart, no longer pending.
        QVERIFY(!SharedState::pendingPick(record));

        // The extension holds its connection open: one host, started by this browser through
        // the manifest the app wrote.
        QList<qint64> hosts;
        const QDeadlineTimer seen(30s);
        while ((hosts = hostProcesses(host)).isEmpty() && !seen.hasExpired())
            QTest::qWait(100);
        QCOMPARE(hosts.size(), 1);
        QVERIFY(descendsFrom(hosts.constFirst(), running.pid()));
        const QStringList hostArgs = arguments(hosts.constFirst());
        if (firefox)
            QVERIFY2(hostArgs.contains(manifestPath) && hostArgs.contains(firefoxId),
                     qPrintable(hostArgs.join(u' ')));
        else
            QVERIFY2(hostArgs.contains(origin), qPrintable(hostArgs.join(u' ')));

        // The app picks again; the extension sees it in a reply and disconnects, which must end
        // the host while the browser goes on.
        SharedState::modify(
            [](SharedState::Record &r) { SharedState::setPick(r, nextPick.kind, nextPick.id); });
        const QDeadlineTimer ended(30s);
        while (!hostProcesses(host).isEmpty() && !ended.hasExpired())
            QTest::qWait(100);
        QVERIFY2(hostProcesses(host).isEmpty(),
                 "the host still runs after the extension disconnected");
        QVERIFY2(running.running(), qPrintable(QStringLiteral("the browser ended: ") + tail(log)));
        QCOMPARE(SharedState::pendingPick(), std::make_optional(nextPick));

        running.stop();
        QVERIFY(hostProcesses(host).isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        QVERIFY2(QFileInfo(hostPath).isExecutable(), qPrintable(hostPath));
        QVERIFY2(QFileInfo(appPath).isExecutable(), qPrintable(appPath));
        QVERIFY2(QFileInfo::exists(xpiPath), qPrintable(xpiPath));
        qInfo("network namespace with loopback only: %s",
              netnsWorks() ? "yes" : "no (flags and preferences only)");
        qInfo("mount namespace for the system-wide manifests: %s",
              mountnsWorks() ? "yes" : "no (that round is skipped)");
    }

    void browserRunsHost_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::newRow("chromium") << QStringLiteral("chromium");
        QTest::newRow("firefox-esr") << QStringLiteral("firefox-esr");
    }

    // The manifests the app writes in the user's home.
    void browserRunsHost()
    {
        QFETCH(QString, browser);
        const bool firefox = browser.startsWith(QLatin1String("firefox"));
        const Ids ids = extensionIds();
        QVERIFY(!ids.firefox.isEmpty() && !ids.origin.isEmpty());

        const QString manifestPath = firefox
            ? mozilla() + QStringLiteral("/native-messaging-hosts/") + manifestName
            : chromiumData() + QStringLiteral("/NativeMessagingHosts/") + manifestName;
        QVERIFY(makeProfiles());
        QFile::remove(manifestPath);
        // The app starts on a fresh record, as on first launch.
        SharedState::modify([](SharedState::Record &record) { record = SharedState::Record(); });
        QString failure;
        QVERIFY2(runApp(ids.firefox, ids.origin, &failure), qPrintable(failure));
        const QJsonObject manifest = readJson(manifestPath);
        QCOMPARE(manifest.value(QLatin1String("path")).toString(), hostPath);
        QCOMPARE(manifest.value(QLatin1String("type")).toString(), QStringLiteral("stdio"));
        QCOMPARE(manifest.value(QLatin1String(firefox ? "allowed_extensions" : "allowed_origins"))
                     .toArray(),
                 QJsonArray{firefox ? ids.firefox : ids.origin});

        converse(browser, hostPath, manifestPath, {});
    }

    void browserRunsHostSystemWide_data() { browserRunsHost_data(); }

    // No manifest in the home at all and the app never run: the browser finds the host through
    // the system-wide manifest the package installs. The install tree goes to a scratch prefix
    // and its manifest folders are mounted over the system ones in the browser's own mount
    // namespace, so the system itself is never touched.
    void browserRunsHostSystemWide()
    {
        QFETCH(QString, browser);
        if (!mountnsWorks())
            QSKIP("needs a mount namespace of its own (root, as in CI)");
        const bool firefox = browser.startsWith(QLatin1String("firefox"));
        const Ids ids = extensionIds();
        QVERIFY(makeProfiles());
        QDir(mozilla() + QStringLiteral("/native-messaging-hosts")).removeRecursively();
        QDir(chromiumData() + QStringLiteral("/NativeMessagingHosts")).removeRecursively();
        SharedState::modify([](SharedState::Record &record) { record = SharedState::Record(); });

        const QString prefix = m_scratch.filePath(QStringLiteral("install/usr"));
        if (!QFileInfo::exists(prefix
                               + QStringLiteral("/libexec/lumavesper/lumavesper-extension"))) {
            QProcess install;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LUMAVESPER_EXTENSION_IDS"), ids.firefox);
            env.insert(QStringLiteral("LUMAVESPER_EXTENSION_ORIGINS"), ids.origin);
            install.setProcessEnvironment(env);
            install.setProcessChannelMode(QProcess::MergedChannels);
            install.start(QStringLiteral("cmake"),
                          {QStringLiteral("--install"), QStringLiteral(LUMAVESPER_BUILD_DIR),
                           QStringLiteral("--prefix"), prefix});
            QVERIFY(install.waitForFinished(300000));
            QVERIFY2(install.exitCode() == 0, install.readAll().right(3000));
        }
        const QString installedHost =
            prefix + QStringLiteral("/libexec/lumavesper/lumavesper-extension");
        QVERIFY(QFileInfo(installedHost).isExecutable());

        // Both under the scratch prefix: Firefox's in lib, the Chromium family's in etc (/etc for
        // /usr).
        const QString system =
            firefox ? QStringLiteral("/usr/lib/mozilla") : QStringLiteral("/etc/chromium");
        const QString installed = firefox ? prefix + QStringLiteral("/lib/mozilla")
                                          : prefix + QStringLiteral("/etc/chromium");
        QVERIFY2(QFileInfo(system).isDir(),
                 qPrintable(system + QStringLiteral(" comes with the browser's package")));
        const QString manifestPath =
            system + QStringLiteral("/native-messaging-hosts/") + manifestName;
        const QJsonObject manifest =
            readJson(installed + QStringLiteral("/native-messaging-hosts/") + manifestName);
        QCOMPARE(manifest.value(QLatin1String("path")).toString(), installedHost);
        QCOMPARE(manifest.value(QLatin1String(firefox ? "allowed_extensions" : "allowed_origins"))
                     .toArray(),
                 QJsonArray{firefox ? ids.firefox : ids.origin});

        converse(browser, installedHost, manifestPath, {{installed, system}});
        // Still no manifest in the home (Chromium makes an empty folder for them itself).
        QVERIFY(!QFileInfo::exists(mozilla() + QStringLiteral("/native-messaging-hosts/")
                                   + manifestName));
        QVERIFY(!QFileInfo::exists(chromiumData() + QStringLiteral("/NativeMessagingHosts/")
                                   + manifestName));
    }
};

QTEST_GUILESS_MAIN(TestBrowsers)
#include "tst_browsers.moc"
