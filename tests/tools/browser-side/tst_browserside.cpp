/*
 * Tests the browser-side code in two ways: some tests call the BrowserSide functions in this
 * process, the others start the built program through runTool() and judge its exit code, output
 * lines and error text. Tests that need the shared record save a known one with SharedState before
 * the run, because the outcome depends on what is stored. Those tests overwrite the record of the
 * session they run in and skip when no session bus address is set.
 */
#include "shared-state/sharedstate.h"
#include "tools/browser-side/browserside.h"

#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Comparing parsed objects ignores key order and spacing. Text that doesn't parse, or whose top
// level is not an object, becomes an empty object.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The defaults describe a run that did not finish: exit code -1 and no lines, so a comparison with
// an expected code of 0, 1 or 2 fails.
struct ToolRun {
    int exitCode = -1;
    QList<QByteArray> lines;
    QByteArray standardError;
};

// Blocks until the tool ends, so it needs no event loop. Standard output is cut into lines because
// the tests expect one reply on each.
ToolRun runTool(const QStringList &arguments, const QByteArray &input = {},
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-browser-side"), arguments);
    tool.write(input);
    // Closing the channel gives the tool an end of input; a tool reading to the end would
    // otherwise wait until the timeout.
    tool.closeWriteChannel();
    ToolRun run;
    // Also false when the program could not be started, which leaves the defaults in place.
    if (!tool.waitForFinished(60000))
        return run;
    run.exitCode = tool.exitCode();
    // Output "a\nb\n" splits into "a", "b" and an empty piece, which is dropped. No output at all
    // splits into a single empty piece, so the list ends up empty, as failures() expects.
    run.lines = tool.readAllStandardOutput().split('\n');
    if (!run.lines.isEmpty() && run.lines.last().isEmpty())
        run.lines.removeLast();
    run.standardError = tool.readAllStandardError();
    return run;
}

} // namespace

class TestBrowserSide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The words in the options column are switches that syncMessage() turns into fields. Its "now"
    // is 1000, so a stamp of 1000 was filled in from the clock argument, while 5 was set
    // explicitly by "at".
    void syncMessage_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nothing") << QStringList{} << QByteArray("{\"type\":\"sync\"}");
        QTest::newRow("seen and on chart")
            << QStringList{"seen", "chart"}
            << QByteArray("{\"type\":\"sync\",\"seenAt\":1000,\"onChartAt\":1000}");
        QTest::newRow("account stamped now")
            << QStringList{"account"}
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1000,\"account\":{\"token\":\"t\","
                          "\"email\":\"e\"}}");
        QTest::newRow("signed out at a time")
            << QStringList{"out", "at"}
            << QByteArray("{\"type\":\"sync\",\"accountAt\":5,\"account\":null}");
        QTest::newRow("source")
            << QStringList{"source"}
            << QByteArray("{\"type\":\"sync\",\"source\":{\"kind\":\"scene\",\"id\":\"a:b\"}}");
    }

    void syncMessage()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, message);
        BrowserSide::SyncOptions sync;
        sync.seenNow = options.contains("seen");
        sync.onChartNow = options.contains("chart");
        if (options.contains("account")) {
            sync.accountToken = QStringLiteral("t");
            sync.accountEmail = QStringLiteral("e");
        }
        sync.signedOut = options.contains("out");
        if (options.contains("at"))
            sync.accountAt = 5;
        if (options.contains("source")) {
            sync.sourceKind = QStringLiteral("scene");
            sync.sourceId = QStringLiteral("a:b");
        }
        // The row without options is the one whose SyncOptions must count as empty; setting any of
        // the tested fields must make it non-empty.
        QCOMPARE(sync.isEmpty(), options.isEmpty());
        QCOMPARE(BrowserSide::syncMessage(sync, 1000), json(message));
    }

    void printableHidesTheToken()
    {
        const QByteArray printed =
            BrowserSide::printable("{\"type\":\"sync\",\"account\":{\"token\":\"s3cr3t\",\"email\":"
                                   "\"a@b\"},\"accountAt\":1}");
        // The token must go while the address stays readable, and the result must fit on one line.
        QVERIFY(!printed.contains("s3cr3t"));
        QVERIFY(printed.contains("a@b"));
        QVERIFY(!printed.contains('\n'));
        // A message without an account comes through unchanged.
        QCOMPARE(BrowserSide::printable("{\"type\":\"unknown\"}"),
                 QByteArray("{\"type\":\"unknown\"}"));
    }

    void framing()
    {
        // The last frame is cut to five bytes: the 32-bit length and one of its three payload
        // bytes. unframe() must return the two complete messages, the empty one included, and
        // leave out the unfinished tail.
        const QByteArray data =
            BrowserSide::frame("ab") + BrowserSide::frame("") + BrowserSide::frame("xyz").left(5);
        QCOMPARE(BrowserSide::unframe(data), (QList<QByteArray>{"ab", ""}));
    }

    // The token comes from standard input or the environment, never the command line.
    void exchangeWithTheHost_data()
    {
        QTest::addColumn<bool>("fromStdin");
        QTest::newRow("standard input") << true;
        QTest::newRow("environment") << false;
    }

    void exchangeWithTheHost()
    {
        QFETCH(bool, fromStdin);
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
        // Starting from an empty record means that the account, source and time found afterwards
        // come from this run.
        SharedState::save(SharedState::Record());
        // The two raw messages, one not an object and one of an unknown type, are each answered
        // with "unknown". The remaining options together make one sync message, hence three reply
        // lines in that order.
        QStringList arguments{QStringLiteral("--raw"),     QStringLiteral("[1]"),
                              QStringLiteral("--raw"),     QStringLiteral("{\"type\":\"hi\"}"),
                              QStringLiteral("--account"), QStringLiteral("me@x"),
                              QStringLiteral("--source"),  QStringLiteral("scene:aurora"),
                              QStringLiteral("--seen-now")};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (fromStdin)
            arguments << QStringLiteral("--token-stdin");
        else
            environment.insert(QStringLiteral("LUMAVESPER_ACCOUNT_TOKEN"),
                               QStringLiteral("s3cr3t"));
        // The newline ends the token on standard input and is not part of it: the stored account
        // is compared with "s3cr3t" exactly.
        const ToolRun run =
            runTool(arguments, fromStdin ? QByteArray("s3cr3t\n") : QByteArray(), environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 3);
        QCOMPARE(json(run.lines.at(0)), json("{\"type\":\"unknown\"}"));
        QCOMPARE(json(run.lines.at(1)), json("{\"type\":\"unknown\"}"));
        const QJsonObject reply = json(run.lines.at(2));
        QCOMPARE(reply.value("account").toObject().value("email").toString(),
                 QStringLiteral("me@x"));
        QVERIFY(!run.lines.join().contains("s3cr3t"));
        // Loading the record in this process shows that the host stored the change and did not
        // merely echo it. "scene:aurora" arrives split into kind and id.
        const SharedState::Record record = SharedState::load();
        QCOMPARE(SharedState::account(record),
                 (SharedState::Account{QStringLiteral("s3cr3t"), QStringLiteral("me@x")}));
        QCOMPARE(SharedState::extSource(record),
                 (SharedState::SkinRef{QStringLiteral("scene"), QStringLiteral("aurora")}));
        QVERIFY(SharedState::timestamp(record, QStringLiteral("extSeenAt")));
    }

    // The host sees the token neither in its arguments nor in its environment.
    void hostGetsNoTokenOutsideTheMessage()
    {
        QTemporaryDir dir;
        const QString seen = dir.filePath(QStringLiteral("seen"));
        const QString host = dir.filePath(QStringLiteral("host"));
        QFile script(host);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ printf '%s\\n' \"$@\"; env; } > '" + seen.toUtf8() + "'\n");
        // Closing flushes the script and is needed before it runs: Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMAVESPER_ACCOUNT_TOKEN"),
                           QStringLiteral("s3cr3t-env"));
        (void)runTool(
            {QStringLiteral("--host"), host, QStringLiteral("--account"), QStringLiteral("me@x")},
            {}, environment);
        QFile file(seen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Proves that the environment was really dumped; without it the two absence checks below
        // would pass on an empty file.
        QVERIFY(text.contains("HOME="));
        QVERIFY(!text.contains("s3cr3t"));
        QVERIFY(!text.contains("LUMAVESPER_ACCOUNT_TOKEN"));
    }

    void defaultsAndFirefoxArguments()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
        // The stored 42 must come back in the reply, which shows that a run without options reads
        // the record and leaves its account time alone.
        SharedState::save(SharedState::Record(json("{\"accountAt\":42}")));
        for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("--firefox")}}) {
            const ToolRun run = runTool(args);
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.lines.size(), 1);
            QCOMPARE(json(run.lines.first()),
                     json("{\"type\":\"sync\",\"accountAt\":42,\"account\":null,\"pick\":null}"));
        }
    }

    // Exit code 2 stands for arguments the tool rejects, 1 for a host that cannot be started or
    // ends without a reply.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("source without id") << QStringList{"--source", "scene"} << 2;
        QTest::newRow("time not a number") << QStringList{"--account-at", "soon"} << 2;
        QTest::newRow("both account and signed out")
            << QStringList{"--account", "e@x", "--signed-out", "--token-stdin"} << 2;
        QTest::newRow("token on the command line") << QStringList{"--account", "s3cr3t:e@x"} << 2;
        QTest::newRow("account without a token") << QStringList{"--account", "e@x"} << 2;
        QTest::newRow("token from stdin without an account") << QStringList{"--token-stdin"} << 2;
        QTest::newRow("no host") << QStringList{"--host", "/nonexistent/host"} << 1;
        QTest::newRow("host that answers nothing") << QStringList{"--host", "/bin/true"} << 1;
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An inherited token would let the "account without a token" row succeed.
        environment.remove(QStringLiteral("LUMAVESPER_ACCOUNT_TOKEN"));
        // Each row gets a token on standard input, so the rows with --token-stdin fail for the
        // reason they name and not for a missing token. Without that option the waiting token must
        // not be used.
        const ToolRun run = runTool(arguments, "t\n", environment);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(run.lines.isEmpty());
        QVERIFY(!run.standardError.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBrowserSide)
#include "tst_browserside.moc"
