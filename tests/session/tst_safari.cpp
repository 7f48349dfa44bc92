/*
 * Drives the Safari functions in a throwaway home folder and checks what they start, show and
 * write. One program covers four configurations: mode() reads the browser setting from the
 * environment, and the expected names, paths and arguments follow from it. Browser and URL handler
 * are small recorder programs whose runs are read back from files, while alerts go to a presenter
 * that notes them and stays open until closeAlert is emitted. initTestCase() has to set the
 * environment before the functions are used, and a test that opens an alert has to close it again,
 * because the presenter is shared by the tests. The last two tests cover the native messaging
 * manifests and the way SafariBridge objects hand the presenter over.
 */
#include "app/session/browserinfo.h"
#include "app/session/safari.h"
#include "app/session/safaribridge.h"
#include "tests/session/sessiontestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

#include <sys/stat.h>

using SessionTestSupport::runs;

namespace {

// How this run is configured: ctest runs the program with no browser setting, with a command of
// the Chromium family, with one of no known family and with a desktop entry id.
enum class Mode { NoBrowser, Command, UnknownCommand, Entry };

Mode mode()
{
    const QString browser = qEnvironmentVariable("LUMAVESPER_BROWSER");
    if (browser.isEmpty())
        return Mode::NoBrowser;
    if (browser.endsWith(u".desktop"))
        return Mode::Entry;
    return browser.contains(u"chromium") ? Mode::Command : Mode::UnknownCommand;
}

// The browser's name in this run's texts.
QString browserName()
{
    // Only a desktop entry supplies a display name; this one is the Name line that initTestCase()
    // writes into the entry.
    return mode() == Mode::Entry ? QStringLiteral("Stand-in") : QStringLiteral("your browser");
}

// Where this run's browser keeps its extensions, in the help alert's words.
QString extensionsPath()
{
    // The wording follows the browser's family: the entry belongs to the Firefox family and the
    // known command to Chromium's. With no browser or an unknown one, the text can only speak of
    // the extensions page in general.
    switch (mode()) {
    case Mode::Entry:
        return QStringLiteral("Menu (\u2630) \u203a Add-ons and themes \u203a Extensions");
    case Mode::Command:
        return QStringLiteral("Menu (\u22ee) \u203a Extensions \u203a Manage Extensions");
    default:
        return QStringLiteral("the browser\u2019s extensions page");
    }
}

QString helpTitle()
{
    return QStringLiteral("Turn on Lumavesper in ") + browserName();
}

// Builds the expected alert text from literals, apart from the app's own code, so a change of
// wording there shows up as a failed comparison. The browser's name goes in three times and the
// description ends up in parentheses on the last line.
QString helpBody(const QString &description)
{
    const QString name = browserName();
    return QStringLiteral("In ") + name + QStringLiteral(": ") + extensionsPath()
        + QStringLiteral(
               " \u2192 tick Lumavesper.\n\nIf Lumavesper isn\u2019t in the list, add the "
               "Lumavesper extension to ")
        + name + QStringLiteral(", then quit ") + name + QStringLiteral(" and open it again.\n\n(")
        + description + u')';
}

// Returns 0 when the file can't be read by stat. Writing into an existing file keeps its inode
// while putting a new file in its place gives another, which is how registerAppBundle() below
// tells a file left alone from a replaced one.
ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Creates the parent folder first, because QFile::open() doesn't, and returns true only if the
// whole content was accepted.
bool writeText(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// A missing file and invalid JSON both give an empty object, so a test comparing a manifest's
// values fails on the comparison.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The Safari functions with stand-ins: a browser that records its arguments (or none), a
// default URL handler that does the same, and a recording alert presenter.
class TestSafari : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Plays the user closing the alert: the recording presenter's coroutine waits for this signal
    // before it returns.
    void closeAlert();

private:
    QTemporaryDir m_dir;
    // Both fake browsers write to this one record, so the tests needn't know which of them a mode
    // starts.
    QString m_browserRecord;
    QString m_handlerRecord;
    QList<std::pair<QString, QString>> m_alerts;
    // True from the moment the presenter has noted an alert until its coroutine has resumed after
    // closeAlert. init() doesn't reset it, so tests wait for it to turn false.
    bool m_alertOpen = false;
    // The extra manifest folder, given to the app through LUMAVESPER_MANIFEST_DIRS as one of the
    // Chromium family.
    QString m_custom;

    // The arguments the browser gets before a URL.
    [[nodiscard]] static QStringList browserArguments()
    {
        // The entry's argument comes from its Exec line in initTestCase(); the others have to
        // match the command this run is configured with. "two words" is a single argument, so a
        // command split at each space would fail the comparison.
        switch (mode()) {
        case Mode::Entry:
            return {QStringLiteral("--from-entry")};
        case Mode::UnknownCommand:
            return {QStringLiteral("--private")};
        default:
            return {QStringLiteral("--profile"), QStringLiteral("two words")};
        }
    }

    [[nodiscard]] QString manifestPath(const QString &dir) const
    {
        return dir + QStringLiteral("/com.lumavesper.app.extension.json");
    }

    // Emit closeAlert only while one alert is open: the presenter awaits it through a queued
    // connection, which must not be signalled twice.
    void installRecordingPresenter()
    {
        Safari::setAlertPresenter([this](QString title, QString body) -> QCoro::Task<> {
            // Noted before the coroutine suspends, so a test can inspect the alert while it is
            // still open. Title and body are taken by value, which keeps them alive in the
            // coroutine across the wait.
            m_alerts.append({title, body});
            m_alertOpen = true;
            co_await qCoro(this, &TestSafari::closeAlert);
            m_alertOpen = false;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString root = m_dir.path();
        const QString home = root + QStringLiteral("/home");
        // Home, configuration, data and program folders all move below the temporary folder, so
        // neither the desktop's settings nor programs found by name on the machine can influence
        // the result.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc/xdg")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/usr/share")).toUtf8());
        qputenv("PATH", (root + QStringLiteral("/bin")).toUtf8());
        // Nothing listens there; only the page addresses are built from it.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", "http://127.0.0.1:9");
        m_custom = root + QStringLiteral("/profiles/custom");
        // The text before the first colon names the browser family and the rest is the folder.
        // registerAppBundle() below expects a Chromium manifest there.
        qputenv("LUMAVESPER_MANIFEST_DIRS", ("chromium:" + m_custom).toUtf8());
        qputenv("LUMAVESPER_EXTENSION_IDS", "extension@lumavesper.com");
        // Given without a slash at the end; the manifests are expected to carry the origin with
        // one.
        qputenv("LUMAVESPER_EXTENSION_ORIGINS",
                "chrome-extension://abcdefghijklmnopabcdefghijklmnop");

        m_browserRecord = root + QStringLiteral("/browser.runs");
        m_handlerRecord = root + QStringLiteral("/handler.runs");
        QVERIFY(SessionTestSupport::writeRecorder(root + QStringLiteral("/bin/lv-stand-in-browser"),
                                                  m_browserRecord));
        QVERIFY(SessionTestSupport::writeRecorder(
            root + QStringLiteral("/bin/lv-chromium-stand-in"), m_browserRecord));
        QVERIFY(SessionTestSupport::writeRecorder(root + QStringLiteral("/bin/lv-handler"),
                                                  m_handlerRecord));
        const QString apps = home + QStringLiteral("/.local/share/applications");
        QDir().mkpath(apps);
        // The family of this entry comes from its id: its program's name tells nothing.
        QVERIFY(
            writeText(apps + QStringLiteral("/lv-firefox-stand-in.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=lv-stand-in-browser "
                      "--from-entry %u\n"));
        QVERIFY(SessionTestSupport::writeHttpHandler(home, QStringLiteral("lv-handler")));
        // Firefox is installed (its profiles folder exists); LibreWolf is not.
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));

        installRecordingPresenter();
    }

    // Clears the recorded runs and alerts, so each test compares against its own alone. The
    // presenter stays installed, and a test that removes it has to put it back.
    void init()
    {
        QFile::remove(m_browserRecord);
        QFile::remove(m_handlerRecord);
        m_alerts.clear();
    }

    // The presenter captures this object, so it has to be removed before the object goes away.
    void cleanupTestCase() { Safari::setAlertPresenter({}); }

    void pages()
    {
        QCOMPARE(Safari::chartPageURL(), QStringLiteral("http://127.0.0.1:9/safari?action=chart"));
        QCOMPARE(Safari::mediaPageURL(), QStringLiteral("http://127.0.0.1:9/safari?action=media"));
        QCOMPARE(QString::fromLatin1(Safari::extensionIdentifier),
                 QStringLiteral("com.lumavesper.app.Extension"));
    }

    void openInSafari_data()
    {
        QTest::addColumn<QString>("url");
        // Qt Test calls data functions after initTestCase(), so these addresses already carry the
        // origin set there.
        QTest::newRow("chart page") << Safari::chartPageURL();
        QTest::newRow("media page") << Safari::mediaPageURL();
    }

    void openInSafari()
    {
        QFETCH(QString, url);
        // Text that is not an absolute URL does nothing.
        Safari::openInSafari(QString());
        Safari::openInSafari(QStringLiteral("/safari?action=chart"));
        // The bracket of the IPv6 host is never closed, which makes the address invalid rather
        // than relative like the one before.
        Safari::openInSafari(QStringLiteral("http://[::1"));
        // Four calls have been made by now, but the checks expect exactly one run, the one with
        // this address.
        Safari::openInSafari(url);
        if (mode() == Mode::NoBrowser) {
            QTRY_COMPARE(runs(m_handlerRecord), QList<QStringList>{{url}});
            QVERIFY(runs(m_browserRecord).isEmpty());
        } else {
            QTRY_COMPARE(runs(m_browserRecord), QList<QStringList>{browserArguments() << url});
            QVERIFY(runs(m_handlerRecord).isEmpty());
        }
    }

    void openSafariExtensionSettings()
    {
        // QDir::homePath() follows HOME, so this is the folder inside the temporary home. Removing
        // it first means that a manifest found afterwards was written by this call; the profiles
        // folder beside it stays, so Firefox still counts as installed.
        const QString firefox =
            QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts");
        QDir(firefox).removeRecursively();
        Safari::openSafariExtensionSettings();
        // The manifests come first.
        QVERIFY(QFileInfo::exists(manifestPath(firefox)));

        switch (mode()) {
        case Mode::NoBrowser:
            QVERIFY(
                m_alerts.isEmpty()); // it returns at once; the alert follows from the event loop
            QTRY_COMPARE(m_alerts.size(), 1);
            QCOMPARE(m_alerts[0].first, QStringLiteral("Turn on Lumavesper in your browser"));
            QCOMPARE(m_alerts[0].second, helpBody(QStringLiteral("No web browser was found.")));
            // Emitted only after the alert has been seen, when the presenter is waiting for the
            // signal. The next line lets the coroutine resume before the test ends.
            Q_EMIT closeAlert();
            QTRY_VERIFY(!m_alertOpen);
            QVERIFY(runs(m_browserRecord).isEmpty());
            QVERIFY(runs(m_handlerRecord).isEmpty());
            break;
        case Mode::UnknownCommand:
            // No page to open: the browser comes up without one, and the alert explains.
            QTRY_COMPARE(m_alerts.size(), 1);
            QCOMPARE(m_alerts[0].first, helpTitle());
            QCOMPARE(m_alerts[0].second, helpBody(Safari::unknownExtensionsPageText()));
            QVERIFY(m_alerts[0].second.endsWith(
                u"\n\n(Lumavesper can\u2019t open the extensions page of this browser.)"));
            // The browser is a process of its own and may write its record later than the alert
            // appears, hence the retrying comparison. The expected list has the configured
            // arguments and no address.
            QTRY_COMPARE(runs(m_browserRecord), QList<QStringList>{browserArguments()});
            Q_EMIT closeAlert();
            QTRY_VERIFY(!m_alertOpen);
            break;
        case Mode::Command:
            // A known family has a page of its own for extensions, so the browser opens it after
            // the configured arguments and no alert is needed.
            QTRY_COMPARE(
                runs(m_browserRecord),
                QList<QStringList>{browserArguments() << QStringLiteral("chrome://extensions/")});
            QVERIFY(m_alerts.isEmpty());
            break;
        case Mode::Entry:
            QTRY_COMPARE(runs(m_browserRecord),
                         QList<QStringList>{browserArguments() << QStringLiteral("about:addons")});
            QVERIFY(m_alerts.isEmpty());
            break;
        }
    }

    void showEnableHelp()
    {
        // Shared, so that an early failure leaves nothing dangling for the task.
        const auto done = std::make_shared<bool>(false);
        // The flag is a parameter and not a capture: parameters are copied into the coroutine,
        // while captures live in the lambda object, which is destroyed at the end of this
        // statement while the task is still waiting.
        auto help = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("The extension isn\u2019t known yet."));
            *done = true;
        }(done);
        QTRY_VERIFY(m_alertOpen);
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts[0].first, helpTitle());
        QCOMPARE(m_alerts[0].second,
                 helpBody(QStringLiteral("The extension isn\u2019t known yet.")));
        // Ties the text spelled out in this file to the one BrowserInfo builds, for the same
        // description.
        QCOMPARE(
            m_alerts[0].second,
            BrowserInfo().enableHelpBody(QStringLiteral("The extension isn\u2019t known yet.")));
        // It returns only once the alert is closed.
        QVERIFY(!*done);
        Q_EMIT closeAlert();
        QTRY_VERIFY(*done);
        QVERIFY(!m_alertOpen);

        if (mode() == Mode::NoBrowser)
            QVERIFY(runs(m_browserRecord).isEmpty());
        else // the browser is started, without a page
            QTRY_COMPARE(runs(m_browserRecord), QList<QStringList>{browserArguments()});
        QVERIFY(runs(m_handlerRecord).isEmpty());
    }

    void showEnableHelpWithoutPresenter()
    {
        Safari::setAlertPresenter({});
        QVERIFY(!Safari::hasAlertPresenter());
        bool done = false;
        auto help = [](bool *done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("x"));
            *done = true;
        }(&done);
        // Checked without a turn of the event loop: with no presenter there is nothing to wait
        // for, so the task has to finish within the call.
        QVERIFY(done);
        QVERIFY(m_alerts.isEmpty());
        // Later tests rely on the recording presenter, which the start of this one removed.
        installRecordingPresenter();
    }

    void querySafariExtensionEnabled()
    {
        int answers = 0;
        // Starts as true so that the nullopt expected below can only have come from the callback.
        std::optional<bool> answer = true;
        Safari::querySafariExtensionEnabled(this, [&](std::optional<bool> enabled) {
            ++answers;
            answer = enabled;
        });
        QCOMPARE(answers, 0); // later, from the event loop
        QTRY_COMPARE(answers, 1);
        QCOMPARE(answer, std::nullopt);

        // A context gone before the answer: no answer.
        auto *context = new QObject;
        bool called = false;
        Safari::querySafariExtensionEnabled(context, [&](std::optional<bool>) { called = true; });
        // The event loop hasn't run since the query, so the answer is still outstanding when its
        // context goes.
        delete context;
        // Gives an answer that was still queued the chance to arrive before the flag is checked.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!called);
    }

    void registerAppBundle()
    {
        const QString home = QDir::homePath();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString chromium = config + QStringLiteral("/chromium/NativeMessagingHosts");
        const QString chrome = config + QStringLiteral("/google-chrome/NativeMessagingHosts");
        // The Chromium configuration folder is made here, which marks that browser as installed.
        // Chrome's is left out on purpose of the checks below, which expect it to stay missing.
        QVERIFY(QDir().mkpath(config + QStringLiteral("/chromium")));

        Safari::registerAppBundle();
        const QString host = Safari::hostPath();
        QVERIFY(QDir::isAbsolutePath(host));
        // The helper is found relative to the running program: from /x/bin the path becomes
        // /x/libexec/lumavesper/lumavesper-extension once cleanPath() has removed the "..". It has
        // to exist there as an executable, so it must be built before this test runs.
        QCOMPARE(host,
                 QDir::cleanPath(QCoreApplication::applicationDirPath()
                                 + QStringLiteral("/../libexec/lumavesper/lumavesper-extension")));
        QVERIFY(QFileInfo(host).isExecutable());

        const QStringList firefoxFamily{home + QStringLiteral("/.mozilla/native-messaging-hosts")};
        for (const QString &dir : firefoxFamily) {
            const QJsonObject manifest = readJson(manifestPath(dir));
            QCOMPARE(manifest.value(u"name").toString(),
                     QStringLiteral("com.lumavesper.app.extension"));
            QCOMPARE(manifest.value(u"path").toString(), host);
            QCOMPARE(manifest.value(u"type").toString(), QStringLiteral("stdio"));
            // The two families name the permitted extension differently: Firefox manifests list
            // extension ids and Chromium manifests list origins. Each kind is also checked for not
            // containing the other's key.
            QCOMPARE(manifest.value(u"allowed_extensions").toArray(),
                     QJsonArray{QStringLiteral("extension@lumavesper.com")});
            QVERIFY(!manifest.contains(u"allowed_origins"));
        }
        for (const QString &dir : {chromium, m_custom}) {
            const QJsonObject manifest = readJson(manifestPath(dir));
            QCOMPARE(manifest.value(u"path").toString(), host);
            QCOMPARE(
                manifest.value(u"allowed_origins").toArray(),
                QJsonArray{QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")});
            QVERIFY(!manifest.contains(u"allowed_extensions"));
        }
        // A browser that is not there gets nothing, not even a folder.
        QVERIFY(!QFileInfo::exists(chrome));
        QVERIFY(!QFileInfo::exists(config + QStringLiteral("/google-chrome")));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.librewolf")));

        // Idempotent: unchanged files are left alone.
        const QString file = manifestPath(firefoxFamily[0]);
        // Kept for the moved-app case below, which rewrites the manifest with another path but
        // otherwise the same content.
        const QByteArray content = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const ino_t before = inode(file);
        QVERIFY(before != 0);
        Safari::registerAppBundle();
        QCOMPARE(inode(file), before);

        // A manifest naming another place (the app was moved) is rewritten.
        {
            // The inner scope closes the file, so the edit is on disk before registerAppBundle()
            // reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(content).replace(host.toUtf8(), "/old/place/lumavesper-extension"));
        }
        // Taken after the edit, so the comparison below sees only what registerAppBundle() did to
        // the file.
        const ino_t edited = inode(file);
        Safari::registerAppBundle();
        QVERIFY(inode(file) != edited);
        QCOMPARE(readJson(file).value(u"path").toString(), host);
    }

    // A bridge that goes away removes the alert presenter only while it is its own: a newer
    // bridge (another window or engine) keeps showing alerts.
    void bridgeClearsOnlyItsOwnPresenter()
    {
        auto first = std::make_unique<SafariBridge>();
        auto second = std::make_unique<SafariBridge>();
        // The second call replaces the first bridge's presenter, so from here on the alerts belong
        // to the second bridge.
        first->presentAlerts();
        second->presentAlerts();
        QSignalSpy shown(second.get(), &SafariBridge::alertRequested);

        first.reset();
        QVERIFY(Safari::hasAlertPresenter());
        const auto done = std::make_shared<bool>(false);
        auto help = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("x"));
            *done = true;
        }(done);
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), helpTitle());
        QVERIFY(!*done);
        // Tells the bridge that its alert was dismissed, which is what lets the waiting
        // showEnableHelp() return.
        second->alertClosed();
        QTRY_VERIFY(*done);
        // The recording presenter had been replaced by the bridges, so it must not have seen this
        // alert.
        QVERIFY(m_alerts.isEmpty());

        // The last presenter's bridge takes it along.
        second.reset();
        QVERIFY(!Safari::hasAlertPresenter());

        // A bridge that never presented leaves another presenter alone.
        installRecordingPresenter();
        {
            SafariBridge idle;
        }
        QVERIFY(Safari::hasAlertPresenter());
    }
};

QTEST_GUILESS_MAIN(TestSafari)
#include "tst_safari.moc"
