/*
 * Checks the browser name, family, phrases and extension page that BrowserInfo reports, from C++
 * and from QML. The executable has two roles: with LV_BROWSERINFO_PROBE set it prints its findings
 * as JSON and exits, otherwise it runs the tests. For each row, table() builds a temporary
 * desktop, starts this same executable as a probe inside it and compares the JSON with the
 * expected phrases. The other tests pass a name and family straight to BrowserInfo and need no
 * second process.
 */
#include "app/session/browserinfo.h"
#include "tests/support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

// A statically linked QML plugin has to be referenced from code; otherwise the linker may drop it
// and the import of Lumavesper.Session in kScreen would fail.
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)

using TestFiles::writeFile;

namespace {

// Sentences as the screens build them from the phrases.
const QByteArray kScreen = R"(
import QtQml
import Lumavesper.Session

QtObject {
    readonly property string setUp: qsTr("Set up %1").arg(BrowserInfo.name)
    readonly property string signedOut: qsTr("%1 will be signed out too.").arg(BrowserInfo.sentenceName)
    readonly property int family: BrowserInfo.family
}
)";

// The probe: what one process makes of its desktop, printed as JSON.
int probe()
{
    // This object answers for the C++ side, while kScreen reaches BrowserInfo through its QML
    // import; the output holds both, so table() can compare them.
    const BrowserInfo info;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScreen, QUrl());
    // The caller owns what create() returns. Declared last, the object is destroyed before the
    // component and the engine it depends on.
    const std::unique_ptr<QObject> screen(component.create());
    // create() gives null when the QML doesn't compile, for instance on a failed import. The
    // message goes to stderr, which keeps stdout pure JSON, and table() shows it when the exit
    // status isn't 0.
    if (!screen) {
        std::fputs(qPrintable(component.errorString()), stderr);
        return 1;
    }
    // The family travels as an int, since JSON has no enums; table() casts it back.
    const QJsonObject out{
        {u"known"_qs, info.known()},
        {u"name"_qs, info.name()},
        {u"sentenceName"_qs, info.sentenceName()},
        {u"family"_qs, int(info.family())},
        {u"extensionsPath"_qs, info.extensionsPath()},
        {u"toolbar"_qs, info.toolbar()},
        {u"settingsButton"_qs, info.settingsButton()},
        {u"helpTitle"_qs, info.enableHelpTitle()},
        {u"helpBody"_qs, info.enableHelpBody(u"Reason."_qs)},
        {u"setUp"_qs, screen->property("setUp").toString()},
        {u"signedOut"_qs, screen->property("signedOut").toString()},
        {u"qmlFamily"_qs, screen->property("family").toInt()},
    };
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

// The browser's name, family and phrases for a table of desktops. GIO reads the desktop once per
// process, so each row runs a probe process of its own in a desktop laid out for it: the entries
// as browsers' packages install them, and the default web browser in mimeapps.list as
// `xdg-settings set default-web-browser` writes it.
class TestBrowserInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty defaultEntry means no default browser, an empty setting means nothing configured,
    // and an empty name means the phrases must fall back to "your browser". The family is given
    // separately, because it can be known without a name and the other way round.
    void table_data()
    {
        QTest::addColumn<QString>("defaultEntry"); // the mimeapps.list default for https
        QTest::addColumn<QString>("setting");      // LUMAVESPER_BROWSER
        QTest::addColumn<QString>("name");
        QTest::addColumn<Browsers::Family>("family");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("signedOut");
        using F = Browsers::Family;
        QTest::newRow("Firefox") << "firefox.desktop"
                                 << ""
                                 << "Firefox" << F::Firefox << "Set up Firefox"
                                 << "Firefox will be signed out too.";
        QTest::newRow("Firefox ESR") << "firefox-esr.desktop"
                                     << ""
                                     << "Firefox ESR" << F::Firefox << "Set up Firefox ESR"
                                     << "Firefox ESR will be signed out too.";
        QTest::newRow("LibreWolf") << "librewolf.desktop"
                                   << ""
                                   << "LibreWolf" << F::Firefox << "Set up LibreWolf"
                                   << "LibreWolf will be signed out too.";
        QTest::newRow("Chromium") << "chromium.desktop"
                                  << ""
                                  << "Chromium" << F::Chromium << "Set up Chromium"
                                  << "Chromium will be signed out too.";
        QTest::newRow("Brave") << "brave-browser.desktop"
                               << ""
                               << "Brave Web Browser" << F::Chromium << "Set up Brave Web Browser"
                               << "Brave Web Browser will be signed out too.";
        // A name without a known family: the phrases still use "Web", and only the extensions path
        // becomes generic.
        QTest::newRow("a browser of no known family") << "org.gnome.Epiphany.desktop"
                                                      << ""
                                                      << "Web" << F::Unknown << "Set up Web"
                                                      << "Web will be signed out too.";
        // The program in this entry's Exec line is not installed by table(), and the outcome must
        // match having no browser at all.
        QTest::newRow("broken entry") << "broken.desktop"
                                      << ""
                                      << "" << F::Unknown << "Set up your browser"
                                      << "Your browser will be signed out too.";
        // The entries and programs are installed for this row too; without a default, none of them
        // may be picked.
        QTest::newRow("none") << ""
                              << ""
                              << "" << F::Unknown << "Set up your browser"
                              << "Your browser will be signed out too.";
        QTest::newRow("configured entry wins") << "chromium.desktop"
                                               << "librewolf.desktop"
                                               << "LibreWolf" << F::Firefox << "Set up LibreWolf"
                                               << "LibreWolf will be signed out too.";
        // A configured entry that can't be used gives an unknown browser, although the working
        // firefox.desktop is the default.
        QTest::newRow("configured broken entry: no fallback")
            << "firefox.desktop"
            << "broken.desktop"
            << "" << F::Unknown << "Set up your browser"
            << "Your browser will be signed out too.";
        // A command has no desktop entry to take a name from, but its program still tells the
        // family: the result is the Firefox path with "your browser" as the name, not Chromium
        // from the default.
        QTest::newRow("configured command: family, no name")
            << "chromium.desktop"
            << "firefox --private-window"
            << "" << F::Firefox << "Set up your browser"
            << "Your browser will be signed out too.";
    }

    void table()
    {
        QFETCH(QString, defaultEntry);
        QFETCH(QString, setting);
        QFETCH(QString, name);
        QFETCH(Browsers::Family, family);
        QFETCH(QString, setUp);
        QFETCH(QString, signedOut);

        // Each row gets its own directory, removed when the function returns, also when a failed
        // check returns early.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        const QString bin = root + QStringLiteral("/bin");
        const QString apps = root + QStringLiteral("/usr/share/applications");
        // These files only have to be found, so an empty script is enough. The not-installed
        // program of broken.desktop is absent here, and that is what breaks the entry.
        for (const char *program : {"firefox", "firefox-esr", "librewolf", "chromium",
                                    "brave-browser-stable", "epiphany"})
            QVERIFY(writeFile(bin + u'/' + QLatin1String(program), "#!/bin/sh\n", true));
        const QByteArray b = bin.toUtf8();
        // Some Exec lines hold a bare program name, found through PATH, and others an absolute
        // path, so both forms are covered.
        const QList<std::pair<const char *, QByteArray>> entries{
            {"firefox.desktop", "Name=Firefox\nGenericName=Web Browser\nExec=firefox %u\n"},
            {"firefox-esr.desktop", "Name=Firefox ESR\nExec=" + b + "/firefox-esr %u\n"},
            {"librewolf.desktop", "Name=LibreWolf\nExec=librewolf %u\n"},
            {"chromium.desktop", "Name=Chromium\nExec=" + b + "/chromium %U\n"},
            {"brave-browser.desktop",
             "Name=Brave Web Browser\nExec=" + b + "/brave-browser-stable %U\n"},
            {"org.gnome.Epiphany.desktop", "Name=Web\nExec=epiphany %u\n"},
            {"broken.desktop", "Name=Broken\nExec=not-installed %u\n"},
        };
        for (const auto &[id, body] : entries)
            QVERIFY(writeFile(apps + u'/' + QLatin1String(id),
                              "[Desktop Entry]\nType=Application\n" + body));
        // Made explicitly because a row without a default writes nothing below it.
        const QString home = root + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home));
        // Without a default there is no mimeapps.list at all, rather than one with an empty value.
        if (!defaultEntry.isEmpty()) {
            QVERIFY(
                writeFile(home + QStringLiteral("/.config/mimeapps.list"),
                          "[Default Applications]\nx-scheme-handler/http=" + defaultEntry.toUtf8()
                              + "\nx-scheme-handler/https=" + defaultEntry.toUtf8() + "\n"));
        }

        // The probe inherits the surrounding environment, then each variable that could lead it to
        // the host's desktop, browsers or language is replaced or removed. This works on a copy,
        // so the test process keeps its own values.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/etc/xdg"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/usr/share"));
        // With only this directory on PATH, browsers installed on the host can't be found. The
        // probe itself is started by its full path and doesn't need PATH.
        env.insert(QStringLiteral("PATH"), bin);
        // The expected phrases are the untranslated ones. LANGUAGE is removed below because it,
        // too, can select translations.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // Set even when empty, so a value from the host can't leak in; the rows with "" require an
        // empty value to count as not configured.
        env.insert(QStringLiteral("LUMAVESPER_BROWSER"), setting);
        env.remove(QStringLiteral("LANGUAGE"));
        // GIO also reads mimeapps.list files named after the current desktop, so the host's
        // desktop must not show through.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        // The probe finds the browser when it is first asked for, and again with the look-up
        // started ahead, as the app does while it connects to the display: the same answers.
        QJsonObject got;
        for (const QString &mode : {u"1"_qs, u"ahead"_qs}) {
            env.insert(QStringLiteral("LV_BROWSERINFO_PROBE"), mode);
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(QCoreApplication::applicationFilePath(), QStringList{});
            // False on a failed start as well as after 60 seconds, so a hanging probe can't block
            // the run for ever.
            QVERIFY(process.waitForFinished(60'000));
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
            const QJsonObject out =
                QJsonDocument::fromJson(process.readAllStandardOutput()).object();
            // Output that isn't a JSON object parses to an empty one. Stopping here also lets an
            // empty got mean "first run" below: that run's result is kept and the second must
            // equal it.
            QVERIFY(!out.isEmpty());
            if (got.isEmpty())
                got = out;
            else
                QCOMPARE(out, got);
        }

        // The remaining expectations are built from the name. "Firefox" gives "Open Firefox
        // Settings"; an empty name gives "Open Browser Settings", and "Your browser" with a
        // capital where it starts a sentence.
        const bool known = !name.isEmpty();
        QCOMPARE(got.value(u"known").toBool(), known);
        QCOMPARE(got.value(u"name").toString(), known ? name : u"your browser"_qs);
        QCOMPARE(got.value(u"sentenceName").toString(), known ? name : u"Your browser"_qs);
        QCOMPARE(Browsers::Family(got.value(u"family").toInt()), family);
        // QML must see the same family as C++.
        QCOMPARE(Browsers::Family(got.value(u"qmlFamily").toInt()), family);
        QCOMPARE(got.value(u"setUp").toString(), setUp);
        QCOMPARE(got.value(u"signedOut").toString(), signedOut);
        QCOMPARE(got.value(u"toolbar").toString(),
                 known ? name + u"\u2019s toolbar"_qs : u"the browser\u2019s toolbar"_qs);
        QCOMPARE(got.value(u"settingsButton").toString(),
                 known ? u"Open "_qs + name + u" Settings"_qs : u"Open Browser Settings"_qs);
        QCOMPARE(got.value(u"helpTitle").toString(),
                 u"Turn on Lumavesper in "_qs + (known ? name : u"your browser"_qs));
        // The path depends on the family alone, so a browser without a name can still get exact
        // menu steps.
        const QString path = got.value(u"extensionsPath").toString();
        switch (family) {
        case Browsers::Family::Firefox:
            QCOMPARE(path, u"Menu (\u2630) \u203a Add-ons and themes \u203a Extensions"_qs);
            break;
        case Browsers::Family::Chromium:
            QCOMPARE(path, u"Menu (\u22ee) \u203a Extensions \u203a Manage Extensions"_qs);
            break;
        case Browsers::Family::Unknown:
            QCOMPARE(path, u"the browser\u2019s extensions page"_qs);
            break;
        }
        const QString in = known ? name : u"your browser"_qs;
        QCOMPARE(got.value(u"helpBody").toString(),
                 u"In "_qs + in + u": "_qs + path
                     + u" \u2192 tick Lumavesper.\n\nIf Lumavesper isn\u2019t in "
                       "the list, add the Lumavesper extension to "_qs
                     + in + u", then quit "_qs + in + u" and open it again.\n\n(Reason.)"_qs);
    }

    // Where each family gets the extension: the family's page where one is set (here only
    // Chromium's), else the service's download page.
    void extensionPage_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("page");
        QTest::newRow("Chromium-like: its setting")
            << int(Browsers::Family::Chromium) << u"https://store.example/lumavesper"_qs;
        QTest::newRow("Firefox-like: the download page")
            << int(Browsers::Family::Firefox) << u"https://service.example/download"_qs;
        QTest::newRow("unknown: the download page")
            << int(Browsers::Family::Unknown) << u"https://service.example/download"_qs;
    }

    void extensionPage()
    {
        QFETCH(int, family);
        QFETCH(QString, page);
        // Settings are read once per process: the same values for every row.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", "https://service.example");
        // The spaces around the address are missing from the expected page, so the setting has to
        // be trimmed.
        qputenv("LUMAVESPER_CHROMIUM_EXTENSION_PAGE", " https://store.example/lumavesper ");
        // An empty setting counts as none: Firefox gets the service origin followed by /download,
        // just as the unknown family does.
        qputenv("LUMAVESPER_FIREFOX_EXTENSION_PAGE", "");
        QCOMPARE(BrowserInfo(u"Browser"_qs, Browsers::Family(family)).extensionPage(), page);
    }

    // Phrases keep a name as it is, whatever it holds.
    void namesAreKept()
    {
        // Outer spaces go, but the %1 inside stays. If phrases were filled by chained arg() calls,
        // a later call would take that %1 for a placeholder and replace it; the "%2" passed as the
        // reason below tests the same for the other text.
        const BrowserInfo info(u"  Fire%1fox  "_qs, Browsers::Family::Firefox);
        QCOMPARE(info.name(), u"Fire%1fox"_qs);
        QCOMPARE(info.enableHelpTitle(), u"Turn on Lumavesper in Fire%1fox"_qs);
        QVERIFY(info.enableHelpBody(u"%2"_qs).endsWith(
            u"quit Fire%1fox and open it again.\n\n(%2)"_qs));
        // A name of spaces alone is no name, even though the family is given.
        const BrowserInfo blank(u"   "_qs, Browsers::Family::Chromium);
        QVERIFY(!blank.known());
        QCOMPARE(blank.name(), u"your browser"_qs);
    }
};

// Written by hand instead of with a QTEST macro, because the role must be chosen before any test
// starts and the "ahead" mode has work to do before the application object is created.
int main(int argc, char **argv)
{
    // Before the application object exists, as in the app.
    if (qEnvironmentVariable("LV_BROWSERINFO_PROBE") == u"ahead"_qs)
        BrowserInfo::lookUpAhead();
    // Needed in both roles: the probe runs a QML engine, and table() asks the application for its
    // own file path.
    QCoreApplication app(argc, argv);
    // Either mode, "1" or "ahead", ends here, so a probe never runs the tests and can't start
    // further probes.
    if (qEnvironmentVariableIsSet("LV_BROWSERINFO_PROBE"))
        return probe();
    TestBrowserInfo test;
    // The exit status is 0 only when no test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserinfo.moc"
