#include "platform/desktop/browser.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/nativehost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using Desktop::BrowserFamily;

Q_DECLARE_METATYPE(Desktop::BrowserFamily)
Q_DECLARE_METATYPE(NativeHost::Family)

namespace {

const QString kData = QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/platform/desktop/data");
const QString kUrl = QStringLiteral("https://example.com/a?b=c&d=$(touch x);e");

bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// A stand-in program that records its arguments, one per line, in record.
bool writeRecorder(const QString &path, const QString &record)
{
    // Shell built-ins only: PATH holds nothing but the test's own programs.
    return writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n", true);
}

QStringList recorded(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The desktop stand-ins against real files, real folders and real child processes.
class TestDesktop : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_bin;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(m_bin));
    }

    void init()
    {
        // Every test sees only its own folders and programs.
        const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root + QStringLiteral("/home")));
        qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc/xdg")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/usr/share")).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        m_bin = root + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(m_bin));
        qputenv("PATH", m_bin.toUtf8());
    }

    void splitExec_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "firefox %u" << true << QStringList{"firefox", "%u"};
        QTest::newRow("runs of blanks") << "  a \t b  " << true << QStringList{"a", "b"};
        QTest::newRow("quoted space") << "\"/opt/My App/app\" --x" << true
                                      << QStringList{"/opt/My App/app", "--x"};
        QTest::newRow("escapes in quotes") << "\"a \\\"q\\\" \\$ \\` \\\\ \\n\"" << true
                                           << QStringList{"a \"q\" $ ` \\ \\n"};
        QTest::newRow("empty quotes") << "app \"\"" << true << QStringList{"app", ""};
        QTest::newRow("shell characters stay literal") << "app ;rm|x $(y)" << true
                                                       << QStringList{"app", ";rm|x", "$(y)"};
        QTest::newRow("unterminated quote") << "app \"open" << false << QStringList{};
        QTest::newRow("blank") << "   " << false << QStringList{};
    }

    void splitExec()
    {
        QFETCH(QString, exec);
        QFETCH(bool, valid);
        QFETCH(QStringList, words);
        const auto split = DesktopEntry::splitExec(exec);
        QCOMPARE(split.has_value(), valid);
        if (valid)
            QCOMPARE(*split, words);
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("line");
        const QString u = kUrl;
        QTest::newRow("%u alone") << "b --new %u" << u << QStringList{"b", "--new", u};
        QTest::newRow("%U alone") << "b %U" << u << QStringList{"b", u};
        QTest::newRow("%f alone") << "b %f" << u << QStringList{"b", u};
        QTest::newRow("no code appends") << "b --x" << u << QStringList{"b", "--x", u};
        QTest::newRow("embedded code") << "b --url=%u" << u << QStringList{"b", "--url=" + u};
        QTest::newRow("icon, name, file") << "b %i %c %k %u" << u
                                          << QStringList{"b", "--icon", "ic", "Nm", "/x.desktop", u};
        QTest::newRow("percent sign") << "b 100%% %u" << u << QStringList{"b", "100%", u};
        QTest::newRow("deprecated codes dropped") << "b %d %D %n %N %v %m %u" << u
                                                  << QStringList{"b", u};
        QTest::newRow("no url: code dropped") << "b --new %u" << QString() << QStringList{"b", "--new"};
        QTest::newRow("no url: nothing appended") << "b --x" << QString() << QStringList{"b", "--x"};
    }

    void commandLine()
    {
        QFETCH(QString, exec);
        QFETCH(QString, url);
        QFETCH(QStringList, line);
        const DesktopEntry::Entry entry{QStringLiteral("/x.desktop"), QStringLiteral("Nm"),
                                        QStringLiteral("ic"), exec};
        const auto got = DesktopEntry::commandLine(entry, url);
        QVERIFY(got.has_value());
        QCOMPARE(*got, line);
    }

    void readEntry()
    {
        const auto quoted = DesktopEntry::read(kData + QStringLiteral("/quoted.desktop"));
        QVERIFY(quoted.has_value());
        QCOMPARE(quoted->name, QStringLiteral("Quoted Browser"));
        QCOMPARE(quoted->icon, QStringLiteral("quoted-icon"));
        // The action group's Exec does not replace the main one.
        QCOMPARE(DesktopEntry::commandLine(*quoted, kUrl).value(),
                 (QStringList{"/opt/Quoted Browser/quoted", "--profile", "a \"b\"", kUrl}));

        const auto escaped = DesktopEntry::read(kData + QStringLiteral("/escaped.desktop"));
        QVERIFY(escaped.has_value());
        QCOMPARE(escaped->exec, QStringLiteral("browser name --flag=%u"));

        QVERIFY(!DesktopEntry::read(kData + QStringLiteral("/hidden.desktop")));
        QVERIFY(!DesktopEntry::read(kData + QStringLiteral("/link.desktop")));
        QVERIFY(!DesktopEntry::read(kData + QStringLiteral("/noexec.desktop")));
        QVERIFY(!DesktopEntry::read(kData + QStringLiteral("/missing.desktop")));
    }

    void resolveCommand()
    {
        const QString record = m_bin + QStringLiteral("/record");
        QVERIFY(writeRecorder(m_bin + QStringLiteral("/my-browser"), record));

        const auto browser = Desktop::resolveBrowser(QStringLiteral("my-browser --private \"two words\""));
        QVERIFY(browser.has_value());
        QCOMPARE(browser->program, m_bin + QStringLiteral("/my-browser"));
        QCOMPARE(Desktop::commandLine(*browser, kUrl),
                 (QStringList{m_bin + "/my-browser", "--private", "two words", kUrl}));

        // Started for real: the URL arrives as one argument, nothing of it is run.
        QCOMPARE(Desktop::launch(*browser, kUrl), QString());
        QTRY_COMPARE(recorded(record), (QStringList{"--private", "two words", kUrl}));
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));

        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("no-such-browser")));
        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("   ")));
        // Found but cannot start (its interpreter is missing): the reason comes back.
        QVERIFY(writeFile(m_bin + QStringLiteral("/broken-browser"), "#!/nonexistent/sh\n", true));
        const auto broken = Desktop::resolveBrowser(QStringLiteral("broken-browser"));
        QVERIFY(broken.has_value());
        QCOMPARE(Desktop::launch(*broken, kUrl), QStringLiteral("Couldn\u2019t start broken-browser."));
        // Not executable: not a browser.
        QVERIFY(writeFile(m_bin + QStringLiteral("/plain-file"), "x"));
        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("plain-file")));
    }

    void resolveEntry()
    {
        const QString record = m_bin + QStringLiteral("/record");
        QVERIFY(writeRecorder(m_bin + QStringLiteral("/librewolf"), record));
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(writeFile(apps + QStringLiteral("/io.gitlab.librewolf.desktop"),
                          "[Desktop Entry]\nType=Application\nName=LibreWolf\nExec=librewolf --name x %u\n"));

        const auto browser = Desktop::resolveBrowser(QStringLiteral("io.gitlab.librewolf.desktop"));
        QVERIFY(browser.has_value());
        QCOMPARE(browser->family, BrowserFamily::Firefox);
        QCOMPARE(Desktop::launch(*browser, kUrl), QString());
        QTRY_COMPARE(recorded(record), (QStringList{"--name", "x", kUrl}));

        // Entries of the system folders are found too, the user's first.
        const QString system = qEnvironmentVariable("XDG_DATA_DIRS") + QStringLiteral("/applications");
        QVERIFY(writeFile(system + QStringLiteral("/other.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Other\nExec=librewolf --system\n"));
        QVERIFY(Desktop::resolveBrowser(QStringLiteral("other.desktop")).has_value());

        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("missing.desktop")));
        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("../applications/other.desktop")));
        QVERIFY(writeFile(apps + QStringLiteral("/gone.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Gone\nExec=not-installed %u\n"));
        QVERIFY(!Desktop::resolveBrowser(QStringLiteral("gone.desktop")));
    }

    void defaultWebBrowser()
    {
        QVERIFY(!Desktop::defaultWebBrowser());
        QVERIFY(!Desktop::findBrowser(QString()));

        const QString record = m_bin + QStringLiteral("/record");
        QVERIFY(writeRecorder(m_bin + QStringLiteral("/chromium"), record));
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(writeFile(apps + QStringLiteral("/chromium.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Chromium\nExec=chromium %U\n"));
        // The first listed id that resolves wins; the user's file comes before the system's.
        QVERIFY(writeFile(qEnvironmentVariable("XDG_CONFIG_DIRS") + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\nx-scheme-handler/https=other.desktop\n"));
        QVERIFY(writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                          "[Added Associations]\nx-scheme-handler/https=nothing.desktop\n"
                          "[Default Applications]\nx-scheme-handler/https=missing.desktop;chromium.desktop;\n"));
        const auto browser = Desktop::findBrowser(QString());
        QVERIFY(browser.has_value());
        QCOMPARE(browser->program, m_bin + QStringLiteral("/chromium"));
        QCOMPARE(browser->family, BrowserFamily::Chromium);

        // A setting that names nothing usable does not fall back to the default browser.
        QVERIFY(!Desktop::findBrowser(QStringLiteral("no-such-browser")));
    }

    void familyOf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BrowserFamily>("family");
        QTest::newRow("firefox") << "firefox" << BrowserFamily::Firefox;
        QTest::newRow("flatpak firefox") << "flatpak run org.mozilla.firefox" << BrowserFamily::Firefox;
        QTest::newRow("librewolf entry") << "io.gitlab.LibreWolf.desktop" << BrowserFamily::Firefox;
        QTest::newRow("waterfox") << "/opt/waterfox/waterfox" << BrowserFamily::Firefox;
        QTest::newRow("chromium") << "chromium --incognito" << BrowserFamily::Chromium;
        QTest::newRow("brave") << "brave-browser" << BrowserFamily::Chromium;
        QTest::newRow("unknown") << "my-browser" << BrowserFamily::Chromium;
    }

    void familyOf()
    {
        QFETCH(QString, text);
        QFETCH(BrowserFamily, family);
        QCOMPARE(Desktop::familyOf(text), family);
        QCOMPARE(Desktop::extensionsPage(family), family == BrowserFamily::Firefox
                                                      ? QStringLiteral("about:addons")
                                                      : QStringLiteral("chrome://extensions/"));
    }

    void defaultHandler()
    {
        const QUrl url(kUrl);
        QCOMPARE(Desktop::openWithDefaultHandler(url), QString::fromUtf16(Desktop::kNoHandlerText));

        const QString gioRecord = m_bin + QStringLiteral("/gio-record");
        QVERIFY(writeRecorder(m_bin + QStringLiteral("/gio"), gioRecord));
        QCOMPARE(Desktop::openWithDefaultHandler(url), QString());
        QTRY_COMPARE(recorded(gioRecord), (QStringList{"open", url.toString(QUrl::FullyEncoded)}));

        // xdg-open is preferred when both are there.
        const QString xdgRecord = m_bin + QStringLiteral("/xdg-record");
        QVERIFY(writeRecorder(m_bin + QStringLiteral("/xdg-open"), xdgRecord));
        QCOMPARE(Desktop::openWithDefaultHandler(url), QString());
        QTRY_COMPARE(recorded(xdgRecord), QStringList{url.toString(QUrl::FullyEncoded)});
    }

    void chromiumOrigins_data()
    {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
        const QString exact = "chrome-extension://" + id + "/";
        QTest::newRow("exact") << QStringList{exact} << QStringList{exact};
        QTest::newRow("no final slash") << QStringList{"chrome-extension://" + id} << QStringList{exact};
        QTest::newRow("bare id") << QStringList{id} << QStringList{exact};
        QTest::newRow("duplicates") << QStringList{id, exact} << QStringList{exact};
        QTest::newRow("wildcard left out") << QStringList{"chrome-extension://*/", id} << QStringList{exact};
        QTest::newRow("other scheme left out") << QStringList{"https://example.com/"} << QStringList{};
        QTest::newRow("path left out") << QStringList{exact + "x/"} << QStringList{};
    }

    void chromiumOrigins()
    {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QCOMPARE(NativeHost::chromiumOrigins(in), out);
    }

    void manifest_data()
    {
        QTest::addColumn<NativeHost::Family>("family");
        QTest::addColumn<QString>("allowedKey");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("firefox") << NativeHost::Family::Firefox << "allowed_extensions"
                                 << QStringList{"extension@lumavesper.com", "other@x"}
                                 << QStringList{"extension@lumavesper.com", "other@x"};
        QTest::newRow("chromium") << NativeHost::Family::Chromium << "allowed_origins"
                                  << QStringList{"chrome-extension://abc/", "def"}
                                  << QStringList{"chrome-extension://abc/", "chrome-extension://def/"};
    }

    void manifest()
    {
        QFETCH(NativeHost::Family, family);
        QFETCH(QString, allowedKey);
        QFETCH(QStringList, allowed);
        QFETCH(QStringList, expected);
        const QByteArray bytes = NativeHost::manifest(family, QStringLiteral("/opt/lv/bin/lumavesper-extension"), allowed);
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value(u"name").toString(), QStringLiteral("com.lumavesper.app.extension"));
        QCOMPARE(object.value(u"path").toString(), QStringLiteral("/opt/lv/bin/lumavesper-extension"));
        QCOMPARE(object.value(u"type").toString(), QStringLiteral("stdio"));
        QVERIFY(!object.value(u"description").toString().isEmpty());
        QCOMPARE(object.value(allowedKey).toArray().toVariantList(), QVariant(expected).toList());
        QCOMPARE(object.size(), 5);
        // Equal inputs, equal bytes.
        QCOMPARE(NativeHost::manifest(family, QStringLiteral("/opt/lv/bin/lumavesper-extension"), allowed), bytes);
    }

    void writeIfChanged()
    {
        const QString path = QDir::homePath() + QStringLiteral("/deep/folder/host.json");
        QCOMPARE(NativeHost::writeIfChanged(path, "one"), NativeHost::WriteResult::Written);
        QFile::setPermissions(path, QFileDevice::ReadOwner);  // a rewrite would have to replace it
        QCOMPARE(NativeHost::writeIfChanged(path, "one"), NativeHost::WriteResult::Unchanged);
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        QCOMPARE(NativeHost::writeIfChanged(path, "two"), NativeHost::WriteResult::Written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("two"));

        // A folder that cannot be made: a failure, nothing thrown.
        QVERIFY(writeFile(QDir::homePath() + QStringLiteral("/blocker"), "x"));
        QCOMPARE(NativeHost::writeIfChanged(QDir::homePath() + QStringLiteral("/blocker/host.json"), "x"),
                 NativeHost::WriteResult::Failed);
    }

    void targets()
    {
        const QString home = QDir::homePath();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        using F = NativeHost::Family;
        const QList<NativeHost::Target> always{
            {F::Firefox, home + "/.mozilla/native-messaging-hosts"},
            {F::Firefox, home + "/.librewolf/native-messaging-hosts"},
        };
        QCOMPARE(NativeHost::targets({}), always);

        QVERIFY(QDir().mkpath(config + "/chromium"));
        QVERIFY(QDir().mkpath(config + "/BraveSoftware/Brave-Browser"));
        QVERIFY(QDir().mkpath(config + "/microsoft-edge"));
        const QList<Settings::ManifestDir> extra{
            {F::Chromium, home + "/profiles/custom//"},
            {F::Firefox, home + "/.mozilla/native-messaging-hosts"},  // already listed
        };
        const QList<NativeHost::Target> expected = always + QList<NativeHost::Target>{
            {F::Chromium, config + "/chromium/NativeMessagingHosts"},
            {F::Chromium, config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts"},
            {F::Chromium, config + "/microsoft-edge/NativeMessagingHosts"},
            {F::Chromium, home + "/profiles/custom"},
        };
        QCOMPARE(NativeHost::targets(extra), expected);

        // Without XDG_CONFIG_HOME the configuration home is ~/.config.
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(QDir().mkpath(home + "/.config/vivaldi"));
        QVERIFY(NativeHost::targets({}).contains(
            NativeHost::Target{F::Chromium, home + "/.config/vivaldi/NativeMessagingHosts"}));
    }

    void install()
    {
        using F = NativeHost::Family;
        using R = NativeHost::WriteResult;
        const QString home = QDir::homePath();
        const QList<NativeHost::Target> targets{{F::Firefox, home + "/ff"}, {F::Chromium, home + "/cr"}};
        const QStringList ids{"extension@lumavesper.com"};
        const QStringList origins{"chrome-extension://abc/"};

        QCOMPARE(NativeHost::install("/a/lumavesper-extension", ids, origins, targets), (QList<R>{R::Written, R::Written}));
        QFile ff(home + "/ff/com.lumavesper.app.extension.json");
        QVERIFY(ff.open(QIODevice::ReadOnly));
        QCOMPARE(ff.readAll(), NativeHost::manifest(F::Firefox, "/a/lumavesper-extension", ids));
        QFile cr(home + "/cr/com.lumavesper.app.extension.json");
        QVERIFY(cr.open(QIODevice::ReadOnly));
        QCOMPARE(cr.readAll(), NativeHost::manifest(F::Chromium, "/a/lumavesper-extension", origins));

        QCOMPARE(NativeHost::install("/a/lumavesper-extension", ids, origins, targets), (QList<R>{R::Unchanged, R::Unchanged}));
        // A moved host heals both files.
        QCOMPARE(NativeHost::install("/b/lumavesper-extension", ids, origins, targets), (QList<R>{R::Written, R::Written}));
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
