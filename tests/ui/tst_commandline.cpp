// lumavesper's command line, run as a user runs it: --help (with the README's settings table),
// --version and --unregister, all without a display.
#include "app/ui/commandline.h"
#include "platform/desktop/nativehost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// What one run of the program left behind. A run that did not start or finish in time keeps these
// defaults.
struct Run {
    // -1 also stands for a crash. No test expects it, so the status comparison fails in each of
    // these cases.
    int status = -1;
    QString out;
    QString err;
};

// The app with no display at all: these options must not need one.
Run app(const QStringList &arguments)
{
    // Local on purpose: if the wait times out, its destructor kills the program that is still
    // running.
    QProcess process;
    // Starts from the test's own environment, so HOME and XDG_CONFIG_HOME reach the program;
    // unregister() relies on both sides seeing the same folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a platform such as offscreen, set for the test run, would hide
    // that an option needs a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper"), arguments);
    Run run;
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return run;
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The README's settings table: variable -> meaning, with the code marks taken out.
QList<std::pair<QString, QString>> readmeSettings()
{
    QFile readme(QStringLiteral(LUMAVESPER_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    // The table's heading and rule lines have no variable in code marks and do not match. A line
    // "| `LUMAVESPER_X` | Sets `y` |" gives LUMAVESPER_X and "Sets y".
    static const QRegularExpression row(
        QStringLiteral(R"(^\| `(LUMAVESPER_[A-Z_]+)` \| (.+) \|$)"));
    QList<std::pair<QString, QString>> rows;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            rows.append({match.captured(1), match.captured(2).remove(u'`')});
    }
    return rows;
}

} // namespace

// Each test starts the built program as a child process and judges it by its exit status, its two
// output streams and the files it leaves.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void help()
    {
        const Run run = app({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        for (const char *option : {"--help", "--version", "--unregister", "--verbose"})
            QVERIFY2(run.out.contains(QLatin1String(option)), qPrintable(run.out));

        // The same settings table as the README's, in the same order.
        const QList<std::pair<QString, QString>> readme = readmeSettings();
        // Guards the comparisons below: an unreadable README or a pattern that no longer matches
        // gives an empty list, which would equal an empty help table.
        QVERIFY(readme.size() >= 9);
        // Reading starts at this heading, so a variable mentioned earlier in the help is not taken
        // for a row. A missing heading gives -1 and fails the next check.
        const qsizetype start = run.out.indexOf(QLatin1String("Environment"));
        QVERIFY(start > 0);
        QList<std::pair<QString, QString>> help;
        // Two spaces, the variable, padding, then the meaning on the same line; a meaning wrapped
        // onto a second line would lose its tail and differ from the README.
        static const QRegularExpression line(QStringLiteral(R"(^  (LUMAVESPER_[A-Z_]+) +(.+)$)"));
        for (const QString &text : run.out.mid(start).split(u'\n')) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                help.append({match.captured(1), match.captured(2)});
        }
        QCOMPARE(help, readme);

        QList<std::pair<QString, QString>> table;
        // The list in the code is compared as well, unfiltered by either pattern, so a setting
        // that both patterns skip still shows up as a difference.
        for (const CommandLine::Setting &setting : CommandLine::settings())
            table.append({setting.variable, setting.meaning});
        QCOMPARE(table, readme);
    }

    void version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << QStringLiteral("--version");
        // -v stands for the version, although --verbose begins with the same letter.
        QTest::newRow("short") << QStringLiteral("-v");
    }

    void version()
    {
        QFETCH(QString, option);
        const Run run = app({option});
        QCOMPARE(run.status, 0);
        // The whole output is compared, so an extra line on standard output fails the test.
        QCOMPARE(run.out, QStringLiteral("lumavesper " LUMAVESPER_VERSION "\n"));
    }

    void unknownOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The option as the message quotes it, without its dashes: "--bogus" is named as "bogus".
        QTest::addColumn<QString>("named");
        QTest::newRow("long") << QStringList{"--bogus"} << "bogus";
        QTest::newRow("short") << QStringList{"-x"} << "x";
        // Qt takes -platform and its value for itself; the unknown option behind them must still
        // be caught.
        QTest::newRow("after a Qt option")
            << QStringList{"-platform", "offscreen", "--frobnicate"} << "frobnicate";
        // The error wins over --help: status 2 and an empty standard output, not the help text.
        QTest::newRow("beside --help") << QStringList{"--help", "--bogus"} << "bogus";
    }

    // The usage on standard error, nothing on standard output, status 2, and no window even
    // without a display.
    void unknownOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const Run run = app(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("unknown option “%1”").arg(named)),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("Usage: "))
                     && run.err.contains(QLatin1String("--unregister")),
                 qPrintable(run.err));
    }

    void unregister()
    {
        using F = NativeHost::Family;
        const QString home = QDir::homePath();
        const QString firefox = home + QStringLiteral("/.mozilla/native-messaging-hosts");
        // XDG_CONFIG_HOME must be set for this test, as there is no fallback; the program inherits
        // the same value.
        const QString chromium = qEnvironmentVariable("XDG_CONFIG_HOME")
            + QStringLiteral("/chromium/NativeMessagingHosts");
        const QString manifest = QStringLiteral("/com.lumavesper.app.extension.json");
        QVERIFY(QDir().mkpath(chromium));
        // Puts one manifest in each family's folder for the program to find and remove.
        NativeHost::install(
            QStringLiteral("/usr/libexec/lumavesper/lumavesper-extension"),
            {QStringLiteral("extension@lumavesper.com")},
            {QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")},
            {{F::Firefox, firefox}, {F::Chromium, chromium}});
        // Another host's manifest stays.
        QFile other(chromium + QStringLiteral("/org.example.other.json"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("{\"name\":\"org.example.other\"}");
        // Closing writes the content out before the program looks at the folder.
        other.close();

        const Run run = app({QStringLiteral("--unregister")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Removed ") + firefox + manifest),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("Removed ") + chromium + manifest),
                 qPrintable(run.out));
        QVERIFY(!QFileInfo::exists(firefox + manifest));
        QVERIFY(!QFileInfo::exists(chromium + manifest));
        // It lies beside the removed Chromium manifest, so this shows that the folder is not
        // simply emptied.
        QVERIFY(QFileInfo::exists(other.fileName()));

        // With nothing left to remove, a second run still succeeds and says so, which makes the
        // option harmless to repeat.
        const Run again = app({QStringLiteral("--unregister")});
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, QStringLiteral("No manifests to remove.\n"));
    }
};

// The test itself runs without a GUI application, so it needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
