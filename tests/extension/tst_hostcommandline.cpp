// The host's --help and --version: answered for a person at a terminal, ignored when a browser
// starts it with pipes (it then serves messages, as with any other arguments).
#include "extension/commandline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using HostCommandLine::Action;

namespace {

// Joined at compile time from the build's binary folder, so the process tests start that exact
// program and do not search PATH.
const QString host = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension");

// Runs the host with a pseudo-terminal as its standard input and output.
std::pair<int, QString> runAtTerminal(const QString &arguments)
{
    QProcess script;
    // With --quiet, script adds no start and end lines of its own, which the exact comparison in
    // versionAtTerminal would trip over. With --return it exits with the host's status instead of
    // its own, and /dev/null takes the transcript file. The command is one string that a shell
    // splits, so arguments is shell text.
    script.start(QStringLiteral("script"),
                 {QStringLiteral("--quiet"), QStringLiteral("--return"),
                  QStringLiteral("--command"), host + u' ' + arguments,
                  QStringLiteral("/dev/null")});
    // Neither a failed start nor a timeout can pass for success: the callers compare the status
    // with 0 and get -1.
    if (!script.waitForStarted() || !script.waitForFinished(60000))
        return {-1, {}};
    // A terminal turns each line feed into return plus line feed. Dropping the returns lets
    // callers compare with plain "\n" line ends.
    return {script.exitCode(), QString::fromUtf8(script.readAllStandardOutput()).remove(u'\r')};
}

} // namespace

class TestHostCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void action_data()
    {
        // Each list begins with the program's own name, as QCoreApplication::arguments() does, so
        // the options start at index 1.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("atTerminal");
        QTest::addColumn<Action>("expected");
        const QString exe = QStringLiteral("lumavesper-extension");
        QTest::newRow("help") << QStringList{exe, "--help"} << true << Action::Help;
        QTest::newRow("short help") << QStringList{exe, "-h"} << true << Action::Help;
        QTest::newRow("version") << QStringList{exe, "--version"} << true << Action::Version;
        QTest::newRow("short version") << QStringList{exe, "-v"} << true << Action::Version;
        QTest::newRow("nothing") << QStringList{exe} << true << Action::Serve;
        // This row and the next two hold what browsers pass to a native-messaging host. They are
        // marked as at a terminal, so the arguments alone must lead to Serve.
        QTest::newRow("chromium origin")
            << QStringList{exe, "chrome-extension://abc/"} << true << Action::Serve;
        QTest::newRow("chromium origin, parent window")
            << QStringList{exe, "chrome-extension://abc/", "--parent-window=0"} << true
            << Action::Serve;
        QTest::newRow("firefox manifest and id") << QStringList{
            exe, "/home/u/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json",
            "extension@lumavesper.com"} << true << Action::Serve;
        // The same arguments as in the "help" row; only the terminal flag differs, and it decides.
        QTest::newRow("help through pipes") << QStringList{exe, "--help"} << false << Action::Serve;
        QTest::newRow("version through pipes")
            << QStringList{exe, "--version"} << false << Action::Serve;
    }

    void action()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, atTerminal);
        QFETCH(Action, expected);
        QCOMPARE(HostCommandLine::action(arguments, atTerminal), expected);
    }

    // A browser passes no options of ours, so only the environment turns logging on for it.
    void verbose_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("atTerminal");
        // The variable's value is handed in as data, so the test need not change its own
        // environment.
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("expected");
        const QString exe = QStringLiteral("lumavesper-extension");
        QTest::newRow("nothing") << QStringList{exe} << true << QByteArray() << false;
        QTest::newRow("--verbose at a terminal")
            << QStringList{exe, "--verbose"} << true << QByteArray() << true;
        QTest::newRow("--verbose through pipes")
            << QStringList{exe, "--verbose"} << false << QByteArray() << false;
        QTest::newRow("variable through pipes")
            << QStringList{exe, "chrome-extension://abc/"} << false << QByteArray("1") << true;
        // "0" is not empty and still means off, so a check for a non-empty value alone would fail
        // this row.
        QTest::newRow("variable 0")
            << QStringList{exe, "--verbose"} << false << QByteArray("0") << false;
        QTest::newRow("variable empty") << QStringList{exe} << false << QByteArray("") << false;
    }

    void verbose()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, atTerminal);
        QFETCH(QByteArray, variable);
        QFETCH(bool, expected);
        QCOMPARE(HostCommandLine::verbose(arguments, atTerminal, variable), expected);
    }

    void helpAtTerminal()
    {
        const auto [status, output] = runAtTerminal(QStringLiteral("--help"));
        QCOMPARE(status, 0);
        QVERIFY2(output.startsWith(QLatin1String("Usage: ")), qPrintable(output));
        // The usage line may show the program with its folder in front, so only the end of the
        // first line is fixed.
        QVERIFY(
            output.section(u'\n', 0, 0).endsWith(QLatin1String("lumavesper-extension [options]")));
        QVERIFY(output.contains(QLatin1String("--version")));
        QVERIFY(output.contains(QLatin1String("--verbose"))
                && output.contains(QLatin1String("LUMAVESPER_HOST_VERBOSE=1")));
        QVERIFY(output.contains(QLatin1String("native-messaging host")));
    }

    void versionAtTerminal()
    {
        const auto [status, output] = runAtTerminal(QStringLiteral("--version"));
        QCOMPARE(status, 0);
        // Compares the whole output, so one extra line or a missing final line feed fails.
        QCOMPARE(output, QStringLiteral("lumavesper-extension " LUMAVESPER_VERSION "\n"));
    }

    // Through pipes, --help is a browser argument like any other: the host serves and, at the
    // end of its input, exits without a byte on standard output.
    void helpThroughPipes()
    {
        QProcess process;
        process.start(host, {QStringLiteral("--help")});
        QVERIFY(process.waitForStarted());
        const QByteArray message = "{\"type\":\"x\"}";
        // Native messaging puts a 32-bit length in the machine's byte order before each JSON text.
        // This message has 12 bytes, so 4 bytes holding 12 go first.
        const quint32 length = quint32(message.size());
        process.write(reinterpret_cast<const char *>(&length), sizeof length);
        process.write(message);
        // End of input is what makes the host exit; with the channel left open, the wait below
        // would run into its 60 seconds.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        // The reply has the same 4-byte length in front, so a real one is longer than 4 and its
        // JSON starts at offset 4. Help text there would not parse, and the type would come out
        // empty.
        QVERIFY(out.size() > 4);
        QCOMPARE(QJsonDocument::fromJson(out.mid(4)).object().value(u"type").toString(),
                 QStringLiteral("unknown"));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHostCommandLine)
#include "tst_hostcommandline.moc"
