/*
 * Runs the desktop browser functions end to end inside a temporary folder tree: a setting or the
 * system default is resolved to a browser, that browser is launched, and the arguments its program
 * received are compared with the expected ones. The programs are small shell scripts that append
 * their arguments to a record file, which the tests poll because a child may still be running when
 * launch returns. initTestCase sets the environment and writes the programs and entries before the
 * first resolve call. init then clears the records before each test row, so a row sees just its
 * own runs. The family and extensions page lookups at the end work on plain values and start
 * nothing.
 */
#include "platform/desktop/browser.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using BrowserFamily = Browsers::Family;

using TestFiles::writeFile;

namespace {

// Shell metacharacters, an ampersand, a field-code look-alike and a space: each must reach the
// browser untouched, in one argument.
const QString kUrl = QStringLiteral("https://example.com/a?b=c&d=$(touch x);e'f%u g");

// A stand-in program that appends one line per run to record: its arguments, each followed by a
// tab. Shell built-ins only: PATH holds nothing but the test's own programs.
bool writeRecorder(const QString &path, const QString &record)
{
    // The braces group the loop and the final newline under one redirection. A run with the
    // arguments --name and x adds "--name", tab, "x", tab, newline; a run without arguments adds a
    // bare newline, so it still counts as a run. The record path stands between single quotes in
    // the script, so it may hold spaces but no single quote. The last argument makes the file
    // executable.
    return writeFile(
        path,
        "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\t' \"$a\"; done; printf '\\n'; } >> '"
            + record.toUtf8() + "'\n",
        true);
}

// The arguments of each finished run so far.
QList<QStringList> runs(const QString &record)
{
    // Until a program has run, its record does not exist. That gives an empty list and not an
    // error, so a polling comparison simply tries again.
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The piece after the last newline is left out: it is empty when the run is complete, and a
    // half-written line when the script is still busy. With "a\t\nb" just the first run is
    // returned. An argument that held a newline or a tab would be split wrongly, so test arguments
    // must not contain them.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QStringList args = QString::fromUtf8(lines[i]).split(u'\t');
        // Since a tab follows each argument, the split leaves one empty string at the end:
        // "a\tb\t" gives a, b and "". An empty line gives one empty string, and removing it leaves
        // the empty list that stands for a run without arguments.
        args.removeLast();
        out << args;
    }
    return out;
}

// The text in more follows the Exec line directly, so it can add keys to the main group or open
// further groups such as an action. It must bring its own newlines. Nothing is escaped here:
// callers write exec as it has to stand in the file.
QByteArray entry(const QByteArray &name, const QByteArray &exec, const QByteArray &more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

} // namespace

// The browser through GIO against real desktop entries, a real mimeapps.list and real child
// processes. GIO reads the XDG folders once per process, so the whole desktop is laid out before
// the first GIO call and no test changes it.
class TestDesktop : public QObject
{
    Q_OBJECT

private:
    // Root of the whole fake desktop; the folder and its content are deleted together with the
    // test object.
    QTemporaryDir m_dir;
    // The one folder on PATH, set in initTestCase. Bare program names in Exec lines and in
    // settings are looked up here.
    QString m_bin;

    // Records are kept per program, not per desktop entry: two entries that run chromium share one
    // file. They lie directly in the root, where init looks for them.
    [[nodiscard]] QString record(const QString &program) const
    {
        return m_dir.filePath(program + QStringLiteral(".runs"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString root = m_dir.path();
        const QString home = root + QStringLiteral("/home");
        const QString userApps = home + QStringLiteral("/.local/share/applications");
        const QString systemApps = root + QStringLiteral("/usr/share/applications");
        // From here on the user's real entries and defaults are out of sight. GIO keeps the
        // folders it reads first, so these variables have to be set before any call that reaches
        // it.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc/xdg")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/usr/share")).toUtf8());
        // With a desktop name set, GIO would also look for lists named after that desktop, which
        // take precedence over the plain mimeapps.list files written below.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // The expected names are those of the plain Name keys. Under another locale, such as a
        // German one, the first entry's Name[de] would be returned instead. GLib can take
        // languages from LANGUAGE as well, so that goes too.
        qputenv("LC_ALL", "C");
        qunsetenv("LANGUAGE");
        m_bin = root + QStringLiteral("/bin");
        // PATH is replaced, not extended, so a browser installed on the machine cannot turn a "not
        // installed" case into a hit.
        qputenv("PATH", m_bin.toUtf8());

        // The names matter, because the browser family is judged by the program's name. my-browser
        // has no desktop entry, so it is reached as a command, and flatpak records the wrapper's
        // arguments as they arrive.
        for (const char *program : {"firefox-esr", "librewolf", "chromium", "flatpak", "epiphany",
                                    "my-browser", "codes", "handler"})
            QVERIFY(writeRecorder(m_bin + u'/' + QLatin1String(program),
                                  record(QLatin1String(program))));
        // This program lies outside PATH and has a space in its path, so it can be started just
        // through a properly quoted absolute path.
        const QString quoted = root + QStringLiteral("/opt/Quoted Browser/quoted");
        QVERIFY(writeRecorder(quoted, record(QStringLiteral("quoted"))));
        // The file is executable, so looking it up succeeds, but its interpreter does not exist,
        // so starting it fails. cannotStart depends on that difference.
        QVERIFY(writeFile(m_bin + QStringLiteral("/broken-browser"), "#!/nonexistent/sh\n", true));
        // Written without the executable flag: a file of the right name on PATH that still must
        // not count as a program.
        QVERIFY(writeFile(m_bin + QStringLiteral("/plain-file"), "x"));

        // The entries as browsers' packages install them.
        QVERIFY(writeFile(
            userApps + QStringLiteral("/firefox-esr.desktop"),
            entry("Firefox ESR", (m_bin + QStringLiteral("/firefox-esr %u")).toUtf8(),
                  "Name[de]=Firefox ESR (de)\nMimeType=text/html;x-scheme-handler/https;\n")));
        // The action group has an Exec line of its own with other arguments. If the launch row
        // sees --new-window, the wrong group was read.
        QVERIFY(
            writeFile(userApps + QStringLiteral("/io.gitlab.librewolf-community.desktop"),
                      entry("LibreWolf", "librewolf --name x %u",
                            "Actions=new-window;\n\n[Desktop Action new-window]\nName=New Window\n"
                            "Exec=librewolf --new-window %u\n")));
        QVERIFY(writeFile(userApps + QStringLiteral("/chromium.desktop"),
                          entry("Chromium", "chromium %U")));
        // The program here is the wrapper, so the family can come from the entry's id alone. The
        // words @@u and @@ are not field codes and have to pass through unchanged.
        QVERIFY(writeFile(
            userApps + QStringLiteral("/org.mozilla.firefox.desktop"),
            entry("Firefox", "flatpak run --branch=stable org.mozilla.firefox @@u %u @@")));
        QVERIFY(writeFile(userApps + QStringLiteral("/org.gnome.Epiphany.desktop"),
                          entry("Web", "epiphany %u")));
        // One line with the field codes of the desktop entry format. %i turns into two arguments,
        // --icon and the Icon value; %c is the name, %k the path of this entry, %% a percent sign.
        // The deprecated codes from %d to %m must vanish without leaving empty arguments behind.
        QVERIFY(writeFile(userApps + QStringLiteral("/codes.desktop"),
                          entry("Codes", "codes %i --name=%c %k --url=%u 100%% %d %D %n %N %v %m",
                                "Icon=lv-icon\n")));
        // Desktop-entry quoting: the file's \\ is one backslash, and inside quotes \" is a quote.
        QVERIFY(writeFile(userApps + QStringLiteral("/quoted.desktop"),
                          entry("Quoted Browser",
                                "\"" + quoted.toUtf8() + "\" --profile \"a \\\\\"b\\\\\"\" %u")));
        // Its program is present, so Hidden=true is the one reason for refusing this entry.
        QVERIFY(writeFile(userApps + QStringLiteral("/hidden.desktop"),
                          entry("Hidden", "chromium %u", "Hidden=true\n")));
        QVERIFY(writeFile(userApps + QStringLiteral("/link.desktop"),
                          "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com/\n"));
        QVERIFY(writeFile(userApps + QStringLiteral("/gone.desktop"),
                          entry("Gone", "not-installed %u")));
        // The Exec program can be found and just the TryExec one is absent, so a refusal has to
        // come from TryExec.
        QVERIFY(writeFile(userApps + QStringLiteral("/tryexec.desktop"),
                          entry("Try", "chromium %u", "TryExec=not-installed\n")));
        QVERIFY(writeFile(userApps + QStringLiteral("/broken.desktop"),
                          entry("Broken", "broken-browser %u")));
        QVERIFY(writeFile(userApps + QStringLiteral("/handler.desktop"),
                          entry("Handler", "handler %u")));
        // System entries are found too, and the user's own entry of the same id wins.
        QVERIFY(writeFile(systemApps + QStringLiteral("/system-browser.desktop"),
                          entry("System Browser", "chromium --system %u")));
        // Same id as the user's entry but another Name, so the name that comes back tells which of
        // the two files was used.
        QVERIFY(writeFile(systemApps + QStringLiteral("/chromium.desktop"),
                          entry("System Chromium", "chromium %U")));

        // The user's defaults come before the system's; ids that are missing or unusable are
        // passed over, as GIO does for `xdg-settings get default-web-browser`.
        QVERIFY(writeFile(root + QStringLiteral("/etc/xdg/mimeapps.list"),
                          "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n"));
        // For https the list is read from left to right: missing.desktop has no file, gone.desktop
        // names a program that is not there, so the third id is the first usable one. The added
        // association and the system's list both name chromium.desktop, which must not win over
        // it. http has another handler, so a mix-up of the two schemes shows.
        QVERIFY(
            writeFile(home + QStringLiteral("/.config/mimeapps.list"),
                      "[Added Associations]\nx-scheme-handler/https=chromium.desktop;\n"
                      "[Default Applications]\n"
                      "x-scheme-handler/"
                      "https=missing.desktop;gone.desktop;io.gitlab.librewolf-community.desktop;\n"
                      "x-scheme-handler/http=handler.desktop\n"));
    }

    // Qt Test calls this before each data row, not once per function. launch compares a program's
    // whole record, so a line left over from an earlier row with the same program would make it
    // fail. The scripts create their record anew when they append.
    void init()
    {
        const QDir dir(m_dir.path());
        for (const QString &file : dir.entryList({QStringLiteral("*.runs")}, QDir::Files))
            QVERIFY(QFile::remove(dir.filePath(file)));
    }

    // In rows where found is false, name and family just fill the columns; the test returns before
    // it compares them.
    void resolveEntry_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<BrowserFamily>("family");
        QTest::newRow("Firefox ESR")
            << "firefox-esr.desktop" << true << "Firefox ESR" << BrowserFamily::Firefox;
        QTest::newRow("LibreWolf") << "io.gitlab.librewolf-community.desktop" << true << "LibreWolf"
                                   << BrowserFamily::Firefox;
        QTest::newRow("user's Chromium over the system's")
            << "chromium.desktop" << true << "Chromium" << BrowserFamily::Chromium;
        // The program is flatpak, which says nothing about the browser, so the id decides.
        QTest::newRow("flatpak: family from the id")
            << "org.mozilla.firefox.desktop" << true << "Firefox" << BrowserFamily::Firefox;
        QTest::newRow("unknown family")
            << "org.gnome.Epiphany.desktop" << true << "Web" << BrowserFamily::Unknown;
        // Here it is the other way round: the id names no known browser, and the family follows
        // from the chromium program in the Exec line.
        QTest::newRow("system entry")
            << "system-browser.desktop" << true << "System Browser" << BrowserFamily::Chromium;
        QTest::newRow("padded") << "  chromium.desktop " << true << "Chromium"
                                << BrowserFamily::Chromium;
        QTest::newRow("hidden") << "hidden.desktop" << false << "" << BrowserFamily::Unknown;
        QTest::newRow("not an application")
            << "link.desktop" << false << "" << BrowserFamily::Unknown;
        QTest::newRow("program not installed")
            << "gone.desktop" << false << "" << BrowserFamily::Unknown;
        QTest::newRow("TryExec not installed")
            << "tryexec.desktop" << false << "" << BrowserFamily::Unknown;
        QTest::newRow("missing") << "missing.desktop" << false << "" << BrowserFamily::Unknown;
        // Joined to the applications folder this would lead to an existing entry. It must be
        // refused all the same, as an id is not a path.
        QTest::newRow("a path, not an id")
            << "../applications/chromium.desktop" << false << "" << BrowserFamily::Unknown;
        // Resolving a blank setting finds nothing. Taking blank as the default browser is left to
        // findBrowser, which defaultWebBrowser tests.
        QTest::newRow("blank") << "   " << false << "" << BrowserFamily::Unknown;
    }

    void resolveEntry()
    {
        QFETCH(QString, setting);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(BrowserFamily, family);
        const auto browser = Desktop::resolveBrowser(setting);
        // QCOMPARE returns from the test on a mismatch, so past the next check the optional is
        // known to hold a browser and may be dereferenced.
        QCOMPARE(browser.has_value(), found);
        if (!found)
            return;
        // The id is the setting without the surrounding spaces, which matters for the padded row.
        QCOMPARE(browser->id, setting.trimmed());
        QCOMPARE(browser->name, name);
        QCOMPARE(browser->family, family);
        // A browser found through an entry carries the app object and no arguments of its own,
        // because those stay in the entry's Exec line. resolveCommand checks the opposite.
        QVERIFY(browser->app);
        QVERIFY(browser->arguments.isEmpty());
    }

    // These settings are command lines. They are split as a shell would do it, so my-browser
    // --private "two words" is one program with two arguments.
    void resolveCommand_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<BrowserFamily>("family");
        QTest::newRow("words and quotes")
            << "my-browser --private \"two words\"" << true << "my-browser"
            << QStringList{"--private", "two words"} << BrowserFamily::Unknown;
        // There is no entry id here, so the family comes from the program name.
        QTest::newRow("firefox family") << "firefox-esr -P work" << true << "firefox-esr"
                                        << QStringList{"-P", "work"} << BrowserFamily::Firefox;
        QTest::newRow("not on PATH")
            << "no-such-browser" << false << "" << QStringList{} << BrowserFamily::Unknown;
        QTest::newRow("not executable")
            << "plain-file" << false << "" << QStringList{} << BrowserFamily::Unknown;
    }

    void resolveCommand()
    {
        QFETCH(QString, setting);
        QFETCH(bool, found);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(BrowserFamily, family);
        const auto browser = Desktop::resolveBrowser(setting);
        QCOMPARE(browser.has_value(), found);
        if (!found)
            return;
        // A bare name in the setting comes back as the full path of the file found on PATH.
        QCOMPARE(browser->executable, m_bin + u'/' + program);
        QCOMPARE(browser->arguments, arguments);
        QCOMPARE(browser->family, family);
        // A command has no entry behind it, hence no display name and no app object.
        QVERIFY(browser->name.isEmpty());
        QVERIFY(!browser->app);
    }

    // What the browser's program receives: GIO expands the entry's field codes, a command gets
    // the URL appended; either way the URL is exactly one argument and nothing of it is run.
    void launch_data()
    {
        // A null url stands for starting the browser without a page.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString u = kUrl;
        QTest::newRow("%u") << "firefox-esr.desktop" << u << "firefox-esr" << QStringList{u};
        QTest::newRow("main Exec, not the action's")
            << "io.gitlab.librewolf-community.desktop" << u << "librewolf"
            << QStringList{"--name", "x", u};
        QTest::newRow("%U") << "chromium.desktop" << u << "chromium" << QStringList{u};
        QTest::newRow("flatpak wrapper")
            << "org.mozilla.firefox.desktop" << u << "flatpak"
            << QStringList{"run", "--branch=stable", "org.mozilla.firefox", "@@u", u, "@@"};
        // The entry's file holds "a \\"b\\"" for this argument. Reading the key turns each double
        // backslash into one, giving "a \"b\"", and removing the quoting then yields a "b" as a
        // single argument.
        QTest::newRow("quoted program and argument")
            << "quoted.desktop" << u << "quoted" << QStringList{"--profile", "a \"b\"", u};
        // Eleven words in the Exec line come to six arguments: %i gives two, the next four words
        // give one each, and the six deprecated codes give none.
        QTest::newRow("every field code")
            << "codes.desktop" << u << "codes"
            << QStringList{
                   "--icon",
                   "lv-icon",
                   "--name=Codes",
                   m_dir.filePath(QStringLiteral("home/.local/share/applications/codes.desktop")),
                   "--url=" + u,
                   "100%"};
        // Without a URL, %u has to disappear altogether; an empty string in its place would show
        // up as an extra argument.
        QTest::newRow("entry, no page")
            << "firefox-esr.desktop" << QString() << "firefox-esr" << QStringList{};
        QTest::newRow("command") << "my-browser --private \"two words\"" << u << "my-browser"
                                 << QStringList{"--private", "two words", u};
        QTest::newRow("command, no page")
            << "my-browser --private" << QString() << "my-browser" << QStringList{"--private"};
    }

    void launch()
    {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const auto browser = Desktop::resolveBrowser(setting);
        QVERIFY(browser.has_value());
        // An empty string means the start succeeded; otherwise the result is a message for the
        // user.
        QCOMPARE(Desktop::launch(*browser, url), QString());
        // Polls, because the script writes its record in its own time. The whole list is compared,
        // so a second run on record would fail the row as surely as a wrong argument.
        QTRY_COMPARE(runs(record(program)), QList<QStringList>{arguments});
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
    }

    void cannotStart()
    {
        // Found, but its interpreter is missing: the reason comes back.
        const auto command = Desktop::resolveBrowser(QStringLiteral("broken-browser --x"));
        // Resolving looks for an executable file and does not try to run it, so the missing
        // interpreter has not been noticed yet.
        QVERIFY(command.has_value());
        // The message gives the program's bare name, although resolving turns it into a full path,
        // and it uses the typographic apostrophe.
        QCOMPARE(Desktop::launch(*command, kUrl),
                 QStringLiteral("Couldn\u2019t start broken-browser."));
    }

    void defaultWebBrowser()
    {
        const auto browser = Desktop::defaultWebBrowser();
        QVERIFY(browser.has_value());
        // This id shows that the https default is the one consulted, since http would lead to
        // handler.desktop, and that the two unusable ids before it were skipped.
        QCOMPARE(browser->id, QStringLiteral("io.gitlab.librewolf-community.desktop"));
        QCOMPARE(browser->name, QStringLiteral("LibreWolf"));
        QCOMPARE(browser->family, BrowserFamily::Firefox);

        // An empty setting is the default browser, and it opens pages as its entry says.
        const auto found = Desktop::findBrowser(QStringLiteral(" "));
        QVERIFY(found.has_value());
        QCOMPARE(found->id, browser->id);
        QCOMPARE(Desktop::launch(*found, kUrl), QString());
        // The outer parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        QTRY_COMPARE(runs(record(QStringLiteral("librewolf"))),
                     (QList<QStringList>{{"--name", "x", kUrl}}));

        // A setting that names nothing usable does not fall back to the default browser.
        QVERIFY(!Desktop::findBrowser(QStringLiteral("no-such-browser")));
        // The same id is skipped in favour of the next one when it stands in the defaults list. As
        // an explicit setting it ends the search.
        QVERIFY(!Desktop::findBrowser(QStringLiteral("gone.desktop")));
        QCOMPARE(Desktop::findBrowser(QStringLiteral("chromium.desktop"))->name,
                 QStringLiteral("Chromium"));
    }

    void defaultHandler()
    {
        // http has a handler of its own in mimeapps.list.
        const QUrl url(QStringLiteral("http://127.0.0.1:9/safari?action=chart&x=$(touch x)"));
        QCOMPARE(Desktop::openWithDefaultHandler(url), QString());
        // The handler gets the URL in its fully encoded form: the space in the query arrives as
        // %20, and the whole URL is one argument.
        QTRY_COMPARE(runs(record(QStringLiteral("handler"))),
                     QList<QStringList>{{url.toString(QUrl::FullyEncoded)}});
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));

        // No list names a handler for this made-up scheme, so the call reports that in words and
        // starts nothing.
        QCOMPARE(Desktop::openWithDefaultHandler(QUrl(QStringLiteral("lv-nothing:page"))),
                 QStringLiteral("No program to open web pages was found."));
    }

    // The program's file name is looked at first, and the id counts when that name says nothing.
    void familyOf_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("id");
        QTest::addColumn<BrowserFamily>("family");
        QTest::newRow("firefox") << "firefox"
                                 << "" << BrowserFamily::Firefox;
        // Just the last part of a path counts, and a suffix such as -esr does not hide the name.
        QTest::newRow("firefox-esr path") << "/usr/lib/firefox-esr/firefox-esr"
                                          << "" << BrowserFamily::Firefox;
        QTest::newRow("librewolf") << "librewolf"
                                   << "" << BrowserFamily::Firefox;
        QTest::newRow("waterfox") << "/opt/waterfox/waterfox"
                                  << "" << BrowserFamily::Firefox;
        QTest::newRow("chromium") << "/usr/bin/chromium"
                                  << "" << BrowserFamily::Chromium;
        QTest::newRow("brave") << "/usr/bin/brave-browser-stable"
                               << "" << BrowserFamily::Chromium;
        QTest::newRow("chrome") << "/usr/bin/google-chrome-stable"
                                << "" << BrowserFamily::Chromium;
        QTest::newRow("vivaldi") << "vivaldi-stable"
                                 << "" << BrowserFamily::Chromium;
        QTest::newRow("edge") << "microsoft-edge"
                              << "" << BrowserFamily::Chromium;
        QTest::newRow("unknown") << "epiphany"
                                 << "org.gnome.Epiphany.desktop" << BrowserFamily::Unknown;
        // The folder contains a known name but the program is called run, so the family must stay
        // unknown.
        QTest::newRow("folder name is not the program") << "/opt/firefox-tools/run"
                                                        << "" << BrowserFamily::Unknown;
        QTest::newRow("flatpak Firefox") << "flatpak"
                                         << "org.mozilla.firefox.desktop" << BrowserFamily::Firefox;
        QTest::newRow("flatpak Brave") << "/usr/bin/flatpak"
                                       << "com.brave.Browser.desktop" << BrowserFamily::Chromium;
        // The two hints contradict each other on purpose: program chromium, id of the other
        // family.
        QTest::newRow("program wins over id") << "chromium"
                                              << "firefox.desktop" << BrowserFamily::Chromium;
    }

    void familyOf()
    {
        QFETCH(QString, executable);
        QFETCH(QString, id);
        QFETCH(BrowserFamily, family);
        QCOMPARE(Desktop::familyOf(executable, id), family);
    }

    void extensionsPage()
    {
        QCOMPARE(Desktop::extensionsPage(BrowserFamily::Firefox), QStringLiteral("about:addons"));
        QCOMPARE(Desktop::extensionsPage(BrowserFamily::Chromium),
                 QStringLiteral("chrome://extensions/"));
        // An empty string tells the caller that there is no page to offer for an unknown family.
        QCOMPARE(Desktop::extensionsPage(BrowserFamily::Unknown), QString());
    }
};

// The macro sets up a core application without a GUI, so no display is needed. The .moc file has
// to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
