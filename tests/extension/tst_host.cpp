/*
 * Runs the built host as a child process and checks its replies, its exit and its effect on the
 * session's secret store and bus. runHost() writes framed messages to standard input, closes it
 * and cuts the output into replies, while this process prepares and reads back the record through
 * SharedState. BusWatch runs dbus-monitor beside the host and parses its text, so that a test can
 * pick out what the host's own connection sent. Each test begins with an empty record stored by
 * init(), and the whole case is skipped when there is no session bus address.
 */
#include "platform/keychain/keychain.h"
#include "platform/notify/notifycenter.h"
#include "shared-state/sharedstate.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>
#include <cstring>

namespace {

// The directory comes from the build as a string literal, joined to the file name at compile time.
const QString hostPath = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension");

// Writes the length in the machine's byte order before the payload, so "42" becomes 6 bytes. An
// empty payload is still a message and must get a reply.
QByteArray framed(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + payload;
}

// Anything but a JSON object becomes an empty object, so an expected text has to be valid for a
// comparison to mean something.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The initial values describe a failed run. A host that does not start or finish in time is
// returned with them and so fails verifyClean().
struct Run {
    int exitCode = -1;
    bool crashed = true;
    QList<QByteArray> replies;
    QByteArray trailing; // output bytes that are not whole frames
    QByteArray standardError;
};

// Sends the whole input at once and collects the output after the host has ended. The default
// argument is an origin of the kind Chromium passes to a native host.
Run runHost(const QByteArray &input,
            const QStringList &arguments = {QStringLiteral("chrome-extension://test/")},
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    Run run;
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(hostPath, arguments);
    if (!host.waitForStarted(10000))
        return run;
    host.write(input);
    // The end of input is the host's signal to finish. Without it the wait below would run to its
    // limit.
    host.closeWriteChannel();
    if (!host.waitForFinished(120000)) {
        // A killed process still has to be waited for before its QProcess is destroyed. The result
        // keeps crashed as true.
        host.kill();
        host.waitForFinished();
        return run;
    }
    run.crashed = host.exitStatus() != QProcess::NormalExit;
    run.exitCode = host.exitCode();
    QByteArray out = host.readAllStandardOutput();
    while (out.size() >= 4) {
        quint32 length = 0;
        std::memcpy(&length, out.constData(), 4);
        // The announced payload has not arrived in full: 10 bytes with a length of 8 leave only 6.
        // The loop stops and the rest ends up in trailing.
        if (out.size() - 4 < qsizetype(length))
            break;
        run.replies << out.mid(4, length);
        // Removes the length and the payload together, so the next length is at the front again. A
        // frame with length 0 still takes away 4 bytes, so the loop moves on.
        out.remove(0, 4 + qsizetype(length));
    }
    run.trailing = out;
    run.standardError = host.readAllStandardError();
    return run;
}

// The session bus as dbus-monitor shows it: the Secret Service's collection and item calls, the
// change signal and connections coming and going, in the order the bus passed them on.
class BusWatch
{
public:
    // One message from the monitor's output. Arguments that are not strings are not kept.
    struct Message {
        QByteArray kind; // "method call", "signal"
        QByteArray sender;
        QByteArray interface;
        QByteArray member;
        QList<QByteArray> strings; // the string arguments, in order
    };

    BusWatch() = default;
    BusWatch(const BusWatch &) = delete;
    BusWatch &operator=(const BusWatch &) = delete;
    // The monitor does not end by itself, so it is killed, then waited for so that QProcess is not
    // destroyed while it runs.
    ~BusWatch()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }

    // Starts the monitor and returns once it shows what is sent from now on.
    bool start()
    {
        // Each filter adds to what is shown. NameOwnerChanged is among them because a message
        // names only its sender's connection, and the coming and going of connections is what ties
        // that name to a host run.
        m_monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Collection'"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Item'"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service',"
                            "member='OpenSession'"),
             QStringLiteral("type='signal',interface='%1'")
                 .arg(QString::fromLatin1(NotifyCenter::interfaceName)),
             QStringLiteral("type='signal',member='NameOwnerChanged'")});
        if (!m_monitor.waitForStarted(10000))
            return false;
        // The monitor reads the bus only once it has registered: post until it shows a post.
        const QString probe = QStringLiteral("com.lumavesper.test.watching");
        // Up to 200 rounds of 50 ms, about ten seconds, before giving up. Earlier posts may be
        // missed, and one that is seen is enough.
        for (int i = 0; i < 200; ++i) {
            NotifyCenter::post(probe);
            // The post has to leave this process before the wait, or the round would look for
            // something not yet sent.
            NotifyCenter::flush();
            // Waits with the event loop running, which lets QProcess take in the monitor's output.
            QTest::qWait(50);
            for (const Message &m : messages())
                if (m.strings.value(0) == probe.toLatin1())
                    return true;
        }
        return false;
    }

    // Parses the whole output gathered so far on every call. As that text only grows, a message
    // keeps its index, and callers can remember the size as a mark and later take what follows it.
    // The last message may still gain arguments between two calls.
    [[nodiscard]] QList<Message> messages()
    {
        m_output += m_monitor.readAllStandardOutput();
        QList<Message> out;
        for (const QByteArray &line : m_output.split('\n')) {
            // dbus-monitor starts a message at the first column and indents its arguments below
            // it, so an indented line belongs to the last message added.
            if (line.startsWith(' ')) {
                const QByteArray arg = line.trimmed();
                // The 8 characters before the text and the closing quote are cut off: string "abc"
                // has 12 characters, and 12 - 9 leaves 3. Strings nested in arrays or dictionaries
                // have lines of their own and are collected as well.
                if (!out.isEmpty() && arg.startsWith("string \"") && arg.endsWith('"'))
                    out.last().strings << arg.mid(8, arg.size() - 9);
                continue;
            }
            // Reads the value after a name up to the next space or semicolon, so " sender=:1.42 ->
            // destination" gives ":1.42". The names are passed with their leading space to match
            // whole words only. A field that is absent gives an empty value.
            const auto field = [&line](const char *name) {
                const qsizetype at = line.indexOf(name);
                if (at < 0)
                    return QByteArray();
                const qsizetype from = at + qsizetype(std::strlen(name));
                qsizetype end = from;
                while (end < line.size() && line.at(end) != ' ' && line.at(end) != ';')
                    ++end;
                return line.mid(from, end - from);
            };
            // Headers of other kinds, such as the monitor's replies and errors, are not taken.
            if (line.startsWith("method call ") || line.startsWith("signal "))
                out << Message{line.startsWith("signal ") ? "signal" : "method call",
                               field(" sender="),
                               field(" interface="),
                               field(" member="),
                               {}};
        }
        return out;
    }

    // Once the bus has seen `name` disconnect, everything that connection sent is in messages().
    [[nodiscard]] bool disconnected(const QByteArray &name)
    {
        // The signal's arguments are the name, its old owner and its new owner. An empty new owner
        // means that the connection is gone.
        for (const Message &m : messages())
            if (m.member == "NameOwnerChanged" && m.strings.size() == 3 && m.strings.at(0) == name
                && m.strings.at(2).isEmpty())
                return true;
        return false;
    }

private:
    QProcess m_monitor;
    QByteArray m_output;
};

// Counts by member name alone, so the list should already be narrowed to one sender.
qsizetype countOf(const QList<BusWatch::Message> &messages, const char *member)
{
    return std::count_if(messages.begin(), messages.end(),
                         [member](const BusWatch::Message &m) { return m.member == member; });
}

// One encrypted session for the run. kwalletd5 turns down about one session in a hundred, and a
// refused one is asked for again (twice at most).
bool oneSession(const QList<BusWatch::Message> &messages)
{
    // With kwallet the first request and two repeats make 3 the highest count allowed. Elsewhere
    // anything but 1 means that a session was missing or made twice.
    const qsizetype sessions = countOf(messages, "OpenSession");
    if (qEnvironmentVariable("LUMAVESPER_KEYRING") == u"kwallet")
        return sessions >= 1 && sessions <= 3;
    return sessions == 1;
}

} // namespace

// The host end to end through its standard input and output, on the session's real Secret
// Service and bus (scripts/with-session provides both).
class TestHost : public QObject
{
    Q_OBJECT

private:
    // Writes from this process through the same SharedState code that reads the results back.
    static void storeRecord(const QByteArray &text)
    {
        SharedState::save(SharedState::Record(json(text)));
    }

    // A failed check here returns from this function only, not from the test that called it.
    // Callers that must not go on afterwards ask currentTestFailed().
    static void verifyClean(const Run &run)
    {
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.trailing.isEmpty());
        // The host has to stay silent on standard error. If it did not, its text becomes the
        // failure message.
        QVERIFY2(run.standardError.isEmpty(), run.standardError.constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase() skips all the tests of the class.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
        // With no keychain set, SharedState in this process uses the session's store, the same one
        // the host processes use. That is what lets load() see their writes.
        SharedState::setKeychain(nullptr);
    }

    // An empty record rather than no record: the item exists, so a sync updates it. Only
    // freshMachineCreatesTheRecord() removes it.
    void init() { storeRecord("{}"); }

    void linksNoUiLibraries()
    {
        QProcess objdump;
        // Lists the libraries named in the binary itself. Those that are only pulled in by other
        // libraries do not appear.
        objdump.start(QStringLiteral("objdump"), {QStringLiteral("-p"), hostPath});
        QVERIFY(objdump.waitForFinished(10000));
        const QByteArray needed = objdump.readAllStandardOutput();
        // Also shows that objdump produced a list at all, since empty output would pass the checks
        // for absent names below.
        QVERIFY(needed.contains("libQt6Core"));
        for (const char *lib :
             {"libQt6Gui", "libQt6Qml", "libQt6Quick", "libQt6Network", "libQt6Widgets"})
            QVERIFY2(!needed.contains(lib), lib);
        // Its D-Bus is GDBus, which libsecret brings: Qt's would only add to every start.
        QVERIFY(!needed.contains("libQt6DBus"));
    }

    void endOfInputEndsQuietly_data()
    {
        // The arguments browsers start a host with. None of them may change how it treats its
        // input.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("chromium origin") << QStringList{QStringLiteral("chrome-extension://abc/")};
        QTest::newRow("chromium origin and window") << QStringList{
            QStringLiteral("chrome-extension://abc/"), QStringLiteral("--parent-window=0")};
        QTest::newRow("firefox manifest and id")
            << QStringList{QStringLiteral("/home/u/.mozilla/native-messaging-hosts/x.json"),
                           QStringLiteral("extension@lumavesper.com")};
    }

    void endOfInputEndsQuietly()
    {
        QFETCH(QStringList, arguments);
        // The input is closed with nothing written, so there is no message and there must be no
        // reply, error text or failing status.
        const Run run = runHost(QByteArray(), arguments);
        verifyClean(run);
        QVERIFY(run.replies.isEmpty());
    }

    void oneReplyPerMessageInOrder()
    {
        // Two syncs enclose seven payloads that are not requests: broken text, an array around a
        // valid sync, bare values, an empty payload and an object of another type.
        const QByteArray input = framed("{\"type\":\"sync\",\"seenAt\":1}") + framed("not json")
            + framed("[{\"type\":\"sync\"}]") + framed("\"sync\"") + framed("42") + framed("null")
            + framed("") + framed("{\"type\":\"other\"}")
            + framed("{\"type\":\"sync\",\"seenAt\":2}");
        const Run run = runHost(input);
        verifyClean(run);
        QCOMPARE(run.replies.size(), 9);
        // Indexes 1 to 7 are the seven in between. Each gets its own answer, so the browser can
        // match replies to messages by order.
        for (int i = 1; i < 8; ++i)
            QCOMPARE(json(run.replies.at(i)), json("{\"type\":\"unknown\"}"));
        QCOMPARE(json(run.replies.first()).value("type").toString(), QStringLiteral("sync"));
        QCOMPARE(json(run.replies.last()).value("type").toString(), QStringLiteral("sync"));
        // Both syncs were applied in the order sent: the value is 2, not 1.
        QCOMPARE(SharedState::load().value(SharedState::Key::extSeenAt).toDouble(), 2.0);
    }

    void cutFrameEndsWithStatusZero_data()
    {
        QTest::addColumn<QByteArray>("tail");
        // Two of the four length bytes. The size is given because the literal contains a zero
        // byte, at which a plain C string would end.
        QTest::newRow("cut length") << QByteArray("\x05\x00", 2);
        // The 4 length bytes and the first 8 of the payload, so the length is valid but the
        // message never completes.
        QTest::newRow("cut payload") << framed("{\"type\":\"sync\",\"seenAt\":9}").left(12);
        // On a little-endian machine the length is 0x7fffffff, far over the limit, with only 3
        // bytes following. The literal is split because the letters a, b and c are hex digits and
        // would otherwise be read as part of the last escape.
        QTest::newRow("cut oversized frame") << QByteArray("\xff\xff\xff\x7f"
                                                           "abc",
                                                           7);
    }

    void cutFrameEndsWithStatusZero()
    {
        QFETCH(QByteArray, tail);
        // A whole message comes first, to show that a cut frame does not cost the replies before
        // it.
        const Run run = runHost(framed("{\"type\":\"x\"}") + tail);
        verifyClean(run);
        QCOMPARE(run.replies.size(), 1);
        QCOMPARE(json(run.replies.first()), json("{\"type\":\"unknown\"}"));
        // init() stored an empty record, so finding no extSeenAt means that the cut sync was not
        // applied.
        QVERIFY(!SharedState::load().contains(SharedState::Key::extSeenAt));
    }

    void oversizedFrameIsSkipped()
    {
        // Just over the limit, followed by a real message that must still be answered.
        const qsizetype size = 64 * 1024 * 1024 + 1;
        // The payload really is sent in full, 67108865 bytes, so the host has to read past all of
        // it to reach the next length.
        QByteArray big(4 + size, ' ');
        const quint32 length = quint32(size);
        std::memcpy(big.data(), &length, 4);
        // Starts like an object and is then only spaces. The frame is refused for its size, and
        // the text would not parse either.
        big[4] = '{';
        const Run run = runHost(big + framed("{\"type\":\"sync\",\"seenAt\":7}"));
        verifyClean(run);
        // The refused frame has its own reply, and the sync behind it is read from the right
        // position and saved.
        QCOMPARE(run.replies.size(), 2);
        QCOMPARE(json(run.replies.at(0)), json("{\"type\":\"unknown\"}"));
        QCOMPARE(json(run.replies.at(1)).value("type").toString(), QStringLiteral("sync"));
        QCOMPARE(SharedState::load().value(SharedState::Key::extSeenAt).toDouble(), 7.0);
    }

    void mergeRules_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("after");
        const QByteArray account =
            "\"account\":{\"token\":\"app\",\"email\":\"a@x\"},\"accountAt\":1700000000000";
        const QByteArray pick =
            "\"pick\":{\"source\":{\"kind\":\"workshop\",\"id\":\"9\"},\"at\":1700000000001.5}";
        // The stored pick equals the source being shown, and still it is neither cleared from the
        // record nor left out of the reply. The unknown key mine stays too.
        QTest::newRow("pick returned although shown")
            << "{" + pick + ",\"extSource\":{\"kind\":\"workshop\",\"id\":\"9\"},\"mine\":[]}"
            << QByteArray("{\"type\":\"sync\",\"source\":{\"kind\":\"workshop\",\"id\":\"9\"}}")
            << "{\"type\":\"sync\",\"accountAt\":0,\"account\":null," + pick + "}"
            << "{" + pick + ",\"extSource\":{\"kind\":\"workshop\",\"id\":\"9\"},\"mine\":[]}";
        // 1700000000500.25 is newer by 500.25 ms, so the web account replaces the stored one,
        // without its extra x.
        QTest::newRow("safari sign-in wins when newer")
            << "{" + account + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1700000000500.25,\"account\":{"
                          "\"token\":\"web\",\"email\":\"w@x\",\"x\":1}}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1700000000500.25,\"account\":{"
                          "\"token\":\"web\",\"email\":\"w@x\"},\"pick\":null}")
            << QByteArray("{\"accountAt\":1700000000500.25,\"account\":{\"token\":\"web\","
                          "\"email\":\"w@x\"}}");
        // At equal times the null account loses, but the report in the same message is still
        // merged: true is stored as 1.
        QTest::newRow("app account wins when not older")
            << "{" + account + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1700000000000,\"account\":null,"
                          "\"seenAt\":true}")
            << "{\"type\":\"sync\"," + account + ",\"pick\":null}"
            << "{" + account + ",\"extSeenAt\":1}";
    }

    void mergeRules()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, after);
        // Replaces the empty record that init() stored.
        storeRecord(before);
        const Run run = runHost(framed(message));
        verifyClean(run);
        QCOMPARE(run.replies.size(), 1);
        QCOMPARE(json(run.replies.first()), json(reply));
        // Read back by this process, so the comparison covers the host's saving through the real
        // store and not only its reply.
        QCOMPARE(SharedState::load().object(), json(after));
    }

    // A whole stored time is written back as the same number, without a fraction or exponent.
    void replyKeepsTheStoredNumber()
    {
        storeRecord("{\"accountAt\":1700000000000}");
        Run run = runHost(framed("{\"type\":\"sync\"}"));
        verifyClean(run);
        // Looks at the raw text because a parsed 1.7e12 would compare equal. The comma in the
        // searched text marks the end of the number and so rules out a trailing ".0".
        QVERIFY2(run.replies.value(0).contains("\"accountAt\":1700000000000,"),
                 run.replies.value(0).constData());
        storeRecord("{}");
        run = runHost(framed("{\"type\":\"sync\"}"));
        QVERIFY2(run.replies.value(0).contains("\"accountAt\":0,"),
                 run.replies.value(0).constData());
    }

    void syncPostsTheChangeSignal()
    {
        // Atomic, so that the count is right whichever thread runs the callback.
        std::atomic<int> hits = 0;
        const DarwinObserver observer(QString::fromLatin1(SharedState::sharedChangedNotification),
                                      [&] { ++hits; });
        // The observer has to be in place before the first host runs, since a signal sent earlier
        // would not reach it.
        QVERIFY(observer.isRegistered());
        // Unknown messages post nothing; the sync after them posts once.
        verifyClean(runHost(framed("{\"type\":\"nope\"}") + framed("[]")));
        verifyClean(runHost(framed("{\"type\":\"sync\",\"seenAt\":1}")));
        QTRY_COMPARE(hits.load(), 1);
        // Two syncs in one host process post one signal each. The counter is not reset, so 1 + 2
        // gives the 3 expected below.
        verifyClean(runHost(framed("{\"type\":\"sync\",\"seenAt\":2}")
                            + framed("{\"type\":\"sync\",\"seenAt\":3}")));
        QTRY_COMPARE(hits.load(), 3);
    }

    // One host run of `message`, and what it sent to the Secret Service and the bus.
    void watchedRun(BusWatch &watch, const QByteArray &message, QList<BusWatch::Message> *sent)
    {
        // Marks where the watch stands, so that only messages from this run are looked at.
        const qsizetype before = watch.messages().size();
        verifyClean(runHost(framed(message)));
        // A failed verifyClean() does not stop this function by itself. The caller makes the same
        // check and must not use the list then.
        if (QTest::currentTestFailed())
            return;
        // The host is the connection that came up during the run and searched the store (this
        // process may search too, after the last run's signal); the monitor shows it a moment
        // later.
        const auto searcher = [&watch, before] {
            // Goes through the messages in bus order. A name with an empty old owner has just
            // connected, and the first such name to call SearchItems is taken for the host. Gives
            // an empty name until the monitor has shown both.
            QList<QByteArray> connected;
            for (const BusWatch::Message &m : watch.messages().mid(before)) {
                if (m.member == "NameOwnerChanged" && m.strings.size() == 3
                    && m.strings.at(1).isEmpty())
                    connected << m.strings.at(0);
                else if (m.member == "SearchItems" && connected.contains(m.sender))
                    return m.sender;
            }
            return QByteArray();
        };
        QTRY_VERIFY(!searcher().isEmpty());
        const QByteArray host = searcher();
        // The disconnect is the last thing the bus reports of the host, so after it the list of
        // its messages is complete.
        QTRY_VERIFY(watch.disconnected(host));
        *sent = watch.messages().mid(before);
        // Keeps the host's messages only. The signals of the bus itself and the calls of this
        // process have other senders.
        sent->erase(
            std::remove_if(sent->begin(), sent->end(),
                           [&host](const BusWatch::Message &m) { return m.sender != host; }),
            sent->end());
    }

    // Every sync, one that changes nothing too, writes the item its read found (no second
    // search, no second item) and posts once, on the connection it already has. The session
    // made while the message is read is the only one.
    void syncWritesTheItemItRead()
    {
        // The same values as in the first message, so that the first run has nothing to change.
        storeRecord("{\"extSeenAt\":5,\"accountAt\":9}");
        BusWatch watch;
        // The monitor has to be shown working before the host starts, or calls from the run could
        // be missed.
        QVERIFY(watch.start());

        QList<BusWatch::Message> same;
        watchedRun(watch, "{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":9,\"account\":null}",
                   &same);
        if (QTest::currentTestFailed())
            return;
        // SetSecret without CreateItem means that the existing item was rewritten and no second
        // one made.
        QCOMPARE(countOf(same, "SetSecret"), 1);
        QCOMPARE(countOf(same, "CreateItem"), 0);
        QVERIFY(oneSession(same));
        QCOMPARE(countOf(same, NotifyCenter::memberName), 1);
        QCOMPARE(SharedState::load().object(), json("{\"extSeenAt\":5,\"accountAt\":9}"));

        QList<BusWatch::Message> changed;
        watchedRun(watch, "{\"type\":\"sync\",\"seenAt\":6}", &changed);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(countOf(changed, "SetSecret"), 1);
        QCOMPARE(countOf(changed, "CreateItem"), 0);
        // Compared with the first run instead of a fixed number: a changed record must cost no
        // more searches than an unchanged one.
        QCOMPARE(countOf(changed, "SearchItems"), countOf(same, "SearchItems"));
        QVERIFY(oneSession(changed));
        // Sent from the connection that read and wrote the record (messages are per sender).
        QCOMPARE(countOf(changed, NotifyCenter::memberName), 1);
        QCOMPARE(SharedState::load().object(), json("{\"extSeenAt\":6,\"accountAt\":9}"));
    }

    // Without a bus there is no store and no signal; the browser still gets its answer and the
    // host stays silent.
    void noBusStillAnswers()
    {
        // Only the host gets this address of a socket that does not exist. This process keeps the
        // real bus, which it needs to store and check the record.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/lumavesper-no-bus"));
        storeRecord("{\"extSeenAt\":3}");
        // The time of 4 beats the 0 of an empty record, so the browser's own account comes back to
        // it in the reply.
        const Run run = runHost(framed("{\"type\":\"sync\",\"seenAt\":9,\"accountAt\":4,"
                                       "\"account\":{\"token\":\"t\",\"email\":\"\"}}"),
                                {QStringLiteral("chrome-extension://test/")}, environment);
        verifyClean(run);
        QCOMPARE(json(run.replies.value(0)),
                 json("{\"type\":\"sync\",\"accountAt\":4,\"account\":{\"token\":\"t\",\"email\":"
                      "\"\"},\"pick\":null}"));
        // The stored 3 is still there, since the host's 9 had nowhere to go.
        QCOMPARE(SharedState::load().object(), json("{\"extSeenAt\":3}"));
    }

    // Each sync is a host process of its own with a session of its own at the store; none may
    // miss the stored account (kwalletd5 turns down about one session in a hundred).
    void everySyncCarriesTheStoredAccount()
    {
        // The token contains literal braces, so each run also has to write and read that sequence
        // without changing it.
        storeRecord("{\"account\":{\"token\":\"t{S:account}\",\"email\":\"e@x\"},\"accountAt\":"
                    "1700000000000}");
        const QJsonObject expected =
            json("{\"type\":\"sync\",\"accountAt\":1700000000000,"
                 "\"account\":{\"token\":\"t{S:account}\",\"email\":\"e@x\"},\"pick\":null}");
        // 300 runs in groups of 4 make 75 rounds, enough for an occasionally refused session to
        // turn up.
        constexpr int syncs = 300;
        constexpr int parallel = 4;
        int missed = 0;
        for (int done = 0; done < syncs; done += parallel) {
            // QProcess can be neither copied nor moved, so the vector holds pointers. They are
            // freed at the end of each round, before the next four start.
            std::vector<std::unique_ptr<QProcess>> hosts;
            // All four are started before any gets its message, which makes their reads and writes
            // of the one record overlap.
            for (int i = 0; i < parallel; ++i) {
                auto host = std::make_unique<QProcess>();
                host->start(hostPath, {QStringLiteral("chrome-extension://test/")});
                hosts.push_back(std::move(host));
            }
            for (auto &host : hosts) {
                QVERIFY(host->waitForStarted(10000));
                host->write(framed("{\"type\":\"sync\",\"seenAt\":1}"));
                host->closeWriteChannel();
            }
            for (auto &host : hosts) {
                QVERIFY(host->waitForFinished(60000));
                const QByteArray out = host->readAllStandardOutput();
                // Less than a length means no reply at all. Everything after the first 4 bytes is
                // taken as one reply, so extra output would count as a miss too.
                if (out.size() < 4 || json(out.mid(4)) != expected)
                    ++missed;
            }
        }
        // Misses are counted over all the runs, so a failure tells how frequent they are.
        QCOMPARE(missed, 0);
        // The account has also survived all the hosts writing the record back, with its braces as
        // they were.
        QCOMPARE(SharedState::account(),
                 (SharedState::Account{QStringLiteral("t{S:account}"), QStringLiteral("e@x")}));
    }

    void freshMachineCreatesTheRecord()
    {
        // Deletes the item by the two attributes it is stored under, since SharedState is used
        // here only to save and load records.
        QProcess clear;
        clear.start(QStringLiteral("secret-tool"),
                    {QStringLiteral("clear"), QStringLiteral("service"),
                     QString::fromLatin1(SharedState::service), QStringLiteral("account"),
                     QString::fromLatin1(SharedState::accountName)});
        QVERIFY(clear.waitForFinished(10000));
        QByteArray data;
        SecretServiceKeychain keychain;
        // Makes sure that the item is really gone, which the end of secret-tool alone does not
        // show.
        QCOMPARE(keychain.copyMatching(SharedState::baseQuery(), &data),
                 KeychainStatus::ItemNotFound);

        const Run run = runHost(framed("{\"type\":\"sync\"}"));
        verifyClean(run);
        QCOMPARE(json(run.replies.value(0)),
                 json("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}"));
        // The host created the item although the message had nothing to report, so the next sync
        // finds a record to update.
        QCOMPARE(keychain.copyMatching(SharedState::baseQuery(), &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("{}"));
    }

    // KeePassXC confirming each client's access keeps the record from every host process (a new
    // client each time; its allowances last one connection): the host answers at once from an
    // empty record, shows nothing, and neither overwrites the record nor stores a second one.
    void recordKeptFromTheHost()
    {
        if (qEnvironmentVariable("LUMAVESPER_KEEPASSXC_CONFIRM") != u"1")
            QSKIP("only KeePassXC confirms each client's access (LUMAVESPER_KEEPASSXC_CONFIRM=1)");
        const QByteArray stored =
            "{\"account\":{\"token\":\"t\",\"email\":\"e@x\"},\"accountAt\":5,"
            "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"S\"},\"at\":6}}";
        storeRecord(stored);
        // Lists the ids of all visible windows with a name, the pattern "." matching any
        // character. Comparing two such lists shows whether the run left a new window on the
        // screen.
        const auto windows = [] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral(".")});
            xdotool.waitForFinished(10000);
            return xdotool.readAllStandardOutput();
        };
        const QByteArray before = windows();
        QVERIFY(!before.isEmpty()); // KeePassXC's own window
        // 7 is newer than the stored 5, so a null account is replied either way. It is the missing
        // pick that tells that the stored record was not read.
        const Run run =
            runHost(framed("{\"type\":\"sync\",\"seenAt\":9,\"accountAt\":7,\"account\":null}"));
        verifyClean(run);
        // The message merged into an empty record, as whenever the record cannot be read.
        QCOMPARE(json(run.replies.value(0)),
                 json("{\"type\":\"sync\",\"accountAt\":7,\"account\":null,\"pick\":null}"));
        QCOMPARE(windows(), before);
        // This process still has access, so it can check that the stored account and pick were
        // left alone.
        QCOMPARE(SharedState::load().object(), json(stored));
        QProcess search;
        // Asks the service directly for all items with the record's attributes, since load() gives
        // one record however many there are.
        search.start(QStringLiteral("gdbus"),
                     {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                      QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
                      QStringLiteral("{'service': '%1', 'account': '%2'}")
                          .arg(QString::fromLatin1(SharedState::service),
                               QString::fromLatin1(SharedState::accountName))});
        QVERIFY(search.waitForFinished(10000));
        // Each item found is listed by its path inside a collection, so one occurrence of that
        // prefix means exactly one item.
        QCOMPARE(search.readAllStandardOutput().count("/org/freedesktop/secrets/collection/"), 1);
    }
};

// Uses an application object without a GUI. The host and the tools are processes of their own, so
// this one opens no window.
QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
