/*
 * Tests the extension's message handler and the native messaging loop inside the test process,
 * against a keychain held in memory. init() installs an empty keychain before each data row, and
 * the test functions share it with the handler through SharedState. The table tests store a
 * record, pass one parsed message to beginRequest(), then compare both the reply and the record
 * left behind. Other tests script a keychain failure, hold the shared lock or move the clock
 * values. The last three drive serve() with lambdas that stand for the two ends of the pipe.
 */
#include "extension/nativemessaging.h"
#include "extension/safariwebextensionhandler.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"

#include <QJsonDocument>
#include <QTest>

#include <cstring>

namespace {

// Comparing parsed objects makes key order and spacing irrelevant. Text that is malformed or not
// an object becomes an empty object, so a mistyped expectation would compare equal to {}.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds one message as it travels on the pipe: a 32-bit length in the machine's byte order, then
// the payload. For {} that is 4 + 2 = 6 bytes, and an empty payload gives just four zero bytes.
QByteArray framed(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    // The buffer may start uninitialized because the copy below fills all four bytes.
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + payload;
}

} // namespace

// The dispatch and the merge, in process, on the in-memory keychain.
class TestHandler : public QObject
{
    Q_OBJECT

private:
    // Shared with SharedState, so the test looks into the same store that the handler reads and
    // writes.
    std::shared_ptr<MemoryKeychain> m_keychain;

    // Gives {} both for a missing item and for a stored "{}". A test that cares about the
    // difference has to look at the item itself, as merge() does.
    [[nodiscard]] QJsonObject stored() const
    {
        const auto item = m_keychain->item(SharedState::baseQuery());
        return item ? json(item->data) : QJsonObject();
    }

private Q_SLOTS:
    // Runs before each data row, so no record, call list or scripted status carries over from the
    // row before.
    void init()
    {
        m_keychain = std::make_shared<MemoryKeychain>();
        SharedState::setKeychain(m_keychain);
    }

    void cleanup() { SharedState::setKeychain(nullptr); }

    void unknownMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("other type") << QByteArray("{\"type\":\"hello\"}");
        QTest::newRow("numeric type") << QByteArray("{\"type\":1}");
        // A valid sync apart from the capitals. If types were matched without regard to case,
        // seenAt would be merged and the keychain would show calls.
        QTest::newRow("case differs") << QByteArray("{\"type\":\"SYNC\",\"seenAt\":5}");
        QTest::newRow("type null") << QByteArray("{\"type\":null}");
    }

    void unknownMessages()
    {
        QFETCH(QByteArray, message);
        // Puts a record in place without going through the recorded operations, which is why the
        // call list can still be expected to be empty below.
        m_keychain->setItem(
            {SharedState::baseQuery(), "{\"keep\":1}", KeychainAccessibility::AfterFirstUnlock});
        const QJsonObject reply = SafariWebExtensionHandler().beginRequest(json(message));
        QCOMPARE(reply, json("{\"type\":\"unknown\"}"));
        // An unknown type must be answered before the store is touched: not even a read is
        // allowed.
        QVERIFY(m_keychain->calls().isEmpty());
    }

    // Each row is a complete before-and-after case. The reply and the stored record differ in
    // form: the reply spells out a missing account or pick as null, while the record leaves the
    // key out.
    void merge_data()
    {
        QTest::addColumn<QByteArray>("before"); // stored record; empty: no item
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("after"); // stored record after the merge

        // Fragments without outer braces, so the same text can be spliced into a stored record and
        // into the expected reply.
        const QByteArray signedIn =
            "\"account\":{\"token\":\"app\",\"email\":\"a@x\"},\"accountAt\":100";
        // The half millisecond shows that the time passes from record to reply without rounding.
        const QByteArray pick =
            "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"S\"},\"at\":1700000000000.5}";

        // With no item, the record counts as empty and a missing accountAt as 0. The sync still
        // creates an item holding {}.
        QTest::newRow("fresh machine")
            << QByteArray() << QByteArray("{\"type\":\"sync\"}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << QByteArray("{}");
        // An incoming account has to be strictly newer: 100 against 100 leaves the stored one, and
        // the reply hands it back to the browser.
        QTest::newRow("equal time keeps stored account")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":100,\"account\":{\"token\":\"web\","
                          "\"email\":\"w@x\"}}")
            << "{\"type\":\"sync\"," + signedIn + ",\"pick\":null}"
            << "{" + signedIn + "}";
        // A null account is a sign-out only when its time wins. Here 99 is below 100, so it
        // changes nothing.
        QTest::newRow("older time keeps stored account")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":99,\"account\":null}")
            << "{\"type\":\"sync\"," + signedIn + ",\"pick\":null}"
            << "{" + signedIn + "}";
        // Since 200 is above 100, the account key goes but accountAt stays at 200. That time is
        // what lets the sign-out outrank an older sign-in arriving later.
        QTest::newRow("newer null signs out")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":null}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":null,\"pick\":null}")
            << QByteArray("{\"accountAt\":200}");
        // An account with an empty token counts as no account, so the newer time signs out just as
        // null does.
        QTest::newRow("newer empty token signs out")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"\","
                          "\"email\":\"w@x\"}}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":null,\"pick\":null}")
            << QByteArray("{\"accountAt\":200}");
        // The email key must be present for the account to count. The next row shows that an empty
        // one is enough.
        QTest::newRow("newer without email signs out")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"web\"}}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200,\"account\":null,\"pick\":null}")
            << QByteArray("{\"accountAt\":200}");
        // The account is rebuilt from its two known fields, so admin reaches neither the record
        // nor the reply. The quarter millisecond in the time is kept.
        QTest::newRow("newer account: only token and email")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200.25,\"account\":{\"token\":\"web\","
                          "\"email\":\"\",\"admin\":true}}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":200.25,\"account\":{\"token\":\"web\","
                          "\"email\":\"\"},\"pick\":null}")
            << QByteArray("{\"accountAt\":200.25,\"account\":{\"token\":\"web\",\"email\":\"\"}}");
        // Text is not converted to a number. Read as 999 it would beat 100 and sign the user out.
        QTest::newRow("time as text never wins")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":\"999\",\"account\":null}")
            << "{\"type\":\"sync\"," + signedIn + ",\"pick\":null}"
            << "{" + signedIn + "}";
        // A JSON true is read as the number 1, which beats the 0 of a missing record, and the
        // record then holds 1 rather than true.
        QTest::newRow("boolean time counts as 1")
            << QByteArray()
            << QByteArray("{\"type\":\"sync\",\"accountAt\":true,\"account\":{\"token\":\"web\","
                          "\"email\":\"\"}}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1,\"account\":{\"token\":\"web\","
                          "\"email\":\"\"},\"pick\":null}")
            << QByteArray("{\"accountAt\":1,\"account\":{\"token\":\"web\",\"email\":\"\"}}");
        // False is a valid time of 0, not a missing one, so extOnChartAt is written as 0 instead
        // of being left out.
        QTest::newRow("booleans as times")
            << QByteArray("{}")
            << QByteArray("{\"type\":\"sync\",\"seenAt\":true,\"onChartAt\":false}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << QByteArray("{\"extSeenAt\":1,\"extOnChartAt\":0}");
        // The message's seenAt, onChartAt and source are stored as extSeenAt, extOnChartAt and
        // extSource, the source whole with its extra v. Unknown keys of the record survive, nested
        // null included, while unknown keys of the message are dropped. The reply carries the pick
        // but none of the reports.
        QTest::newRow("reports and unknown keys")
            << "{\"future\":[1,{\"a\":null}],\"extSeenAt\":5," + pick + "}"
            << QByteArray("{\"type\":\"sync\",\"seenAt\":10.5,\"onChartAt\":11,\"source\":{"
                          "\"kind\":\"scene\",\"id\":\"S\",\"v\":2},\"extra\":1}")
            << "{\"type\":\"sync\",\"accountAt\":0,\"account\":null," + pick + "}"
            << "{\"future\":[1,{\"a\":null}],\"extSeenAt\":10.5,\"extOnChartAt\":11,\"extSource\":{"
               "\"kind\":\"scene\",\"id\":\"S\",\"v\":2},"
                + pick + "}";
        // Each field is judged by itself: a source given as text and a time given as text are both
        // ignored, and the sync still succeeds.
        QTest::newRow("source not an object keeps the old one")
            << QByteArray("{\"extSource\":{\"kind\":\"scene\",\"id\":\"S\"}}")
            << QByteArray("{\"type\":\"sync\",\"source\":\"workshop:1\",\"seenAt\":\"now\"}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << QByteArray("{\"extSource\":{\"kind\":\"scene\",\"id\":\"S\"}}");
        // A stored array is taken as an empty record, so the merge starts afresh and overwrites
        // it.
        QTest::newRow("record not an object is replaced")
            << QByteArray("[1]") << QByteArray("{\"type\":\"sync\",\"seenAt\":3}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << QByteArray("{\"extSeenAt\":3}");
    }

    void merge()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, after);
        // An empty column means that no item exists at all, which is a different start from a
        // stored "{}".
        if (!before.isEmpty())
            m_keychain->setItem(
                {SharedState::baseQuery(), before, KeychainAccessibility::AfterFirstUnlock});
        QCOMPARE(SafariWebExtensionHandler().beginRequest(json(message)), json(reply));
        // Needed besides the comparison below, because stored() would also give {} if nothing had
        // been saved.
        QVERIFY(m_keychain->item(SharedState::baseQuery()));
        QCOMPARE(stored(), json(after));
    }

    // A sync that leaves the record as it was still saves it: into the item it read, once, in
    // the current stored form (an older form, with literal braces, is rewritten).
    void unchangedRecordIsSavedInPlace_data()
    {
        // Each row must be a message that loses or repeats what is stored, since the test compares
        // the record after the sync with this column.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("message");
        const QByteArray signedIn =
            "\"account\":{\"token\":\"app\",\"email\":\"a@x\"},\"accountAt\":100";
        QTest::newRow("sync alone") << QByteArray("{}") << QByteArray("{\"type\":\"sync\"}");
        // Each report equals its stored counterpart, so writing them again gives the same record.
        QTest::newRow("same reports")
            << QByteArray("{\"extSeenAt\":5,\"extOnChartAt\":4.5,\"extSource\":{\"kind\":"
                          "\"scene\",\"id\":\"S\"}}")
            << QByteArray("{\"type\":\"sync\",\"seenAt\":5,\"onChartAt\":4.5,\"source\":{"
                          "\"kind\":\"scene\",\"id\":\"S\"}}");
        QTest::newRow("equal account time") << "{" + signedIn
                + "}" << QByteArray("{\"type\":\"sync\",\"accountAt\":100,\"account\":null}");
        QTest::newRow("older account time")
            << "{" + signedIn + "}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":50,\"account\":{\"token\":"
                          "\"web\",\"email\":\"\"}}");
        // True is merged as 1, equal to the stored number, and the text source is ignored, so
        // neither changes the record.
        QTest::newRow("a boolean time as stored, a source that is no object")
            << "{" + signedIn + ",\"extSeenAt\":1}"
            << QByteArray("{\"type\":\"sync\",\"seenAt\":true,\"source\":\"S\"}");
        // The token holds a brace sequence that the present stored form must not contain
        // literally. The sync at equal time changes no value, only the way the bytes are written.
        QTest::newRow("stored in the older form with literal braces")
            << QByteArray("{\"account\":{\"token\":\"t{S:x}\",\"email\":\"\"},\"accountAt\":1}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":1}");
    }

    void unchangedRecordIsSavedInPlace()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, message);
        m_keychain->setItem(
            {SharedState::baseQuery(), before, KeychainAccessibility::AfterFirstUnlock});
        const QJsonObject reply = SafariWebExtensionHandler().beginRequest(json(message));
        QCOMPARE(reply.value("type"), QJsonValue("sync"));
        const QList<MemoryKeychain::Call> calls = m_keychain->calls();
        // One read and one write. An Update as the second call shows that the existing item was
        // changed rather than a new one added.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).operation, MemoryKeychain::Operation::CopyMatching);
        QCOMPARE(calls.at(1).operation, MemoryKeychain::Operation::Update);
        // Takes the raw bytes, as the member function of the same name would parse them and hide
        // the form they were stored in.
        const QByteArray stored = m_keychain->item(SharedState::baseQuery())->data;
        // Equal as JSON first, then equal byte for byte to the serializer's output: the values are
        // untouched and the form is the current one.
        QCOMPARE(json(stored), json(before));
        QCOMPARE(stored, SharedState::serialize(json(before)).value());
        QVERIFY(!stored.contains("{S:"));
    }

    // A record that could not be read is not overwritten, yet the browser still gets an answer.
    void failedLoadAnswersWithoutSaving()
    {
        const QByteArray before =
            "{\"account\":{\"token\":\"app\",\"email\":\"\"},\"accountAt\":100}";
        m_keychain->setItem(
            {SharedState::baseQuery(), before, KeychainAccessibility::AfterFirstUnlock});
        // The single scripted status goes to the handler's first keychain call, which is its load.
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        // Had the record been read, its time of 100 would beat 1 and the stored account would come
        // back. The reply with accountAt 1 shows a merge into an empty record.
        const QJsonObject reply = SafariWebExtensionHandler().beginRequest(
            json("{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":1,\"account\":null}"));
        QCOMPARE(reply, json("{\"type\":\"sync\",\"accountAt\":1,\"account\":null,\"pick\":null}"));
        // The one call is the failed read, so no write was even tried.
        QCOMPARE(m_keychain->calls().size(), 1);
        QCOMPARE(m_keychain->item(SharedState::baseQuery())->data, before);
    }

    // Fields beyond the limits are left out of the merge and of the reply; the rest still merges.
    void limits_data()
    {
        // The rows come in pairs around a limit where they can: one value at the limit that is
        // accepted, one a single character over it that is not.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("after");

        const QByteArray signedIn =
            "\"account\":{\"token\":\"app\",\"email\":\"a@x\"},\"accountAt\":100";
        const QByteArray shown = "\"extSource\":{\"kind\":\"scene\",\"id\":\"S\"}";
        // The longest token accepted. The row that appends one more "t" sends 4097 characters.
        const QByteArray token4096(4096, 't');
        // 314 letters and the 6 characters of "@x.com" make 320, the longest e-mail accepted.
        const QByteArray email320 = QByteArray(314, 'e') + "@x.com";
        const QByteArray big(5000, 'x');
        // An oversized token makes the handler ignore the incoming account together with its time,
        // unlike an empty token, which signs out. So 200 does not replace 100, while seenAt is
        // still merged.
        QTest::newRow("token too long")
            << "{" + signedIn + "}"
            << "{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"" + token4096
                + "t\",\"email\":\"w@x\"},\"seenAt\":7}"
            << "{\"type\":\"sync\"," + signedIn + ",\"pick\":null}"
            << "{" + signedIn + ",\"extSeenAt\":7}";
        QTest::newRow("e-mail too long")
            << "{" + signedIn + "}"
            << "{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"web\",\"email\":\"e"
                + email320 + "\"}}"
            << "{\"type\":\"sync\"," + signedIn + ",\"pick\":null}"
            << "{" + signedIn + "}";
        // Both fields exactly at their limits, which must pass through to the record and the reply
        // uncut.
        QTest::newRow("largest account")
            << "{" + signedIn + "}"
            << "{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"" + token4096
                + "\",\"email\":\"" + email320 + "\"}}"
            << "{\"type\":\"sync\",\"accountAt\":200,\"account\":{\"token\":\"" + token4096
                + "\",\"email\":\"" + email320 + "\"},\"pick\":null}"
            << "{\"accountAt\":200,\"account\":{\"token\":\"" + token4096 + "\",\"email\":\""
                + email320 + "\"}}";
        // The refused source has id T, so finding S afterwards shows that the stored source was
        // kept whole and not mixed with the new one.
        QTest::newRow("source too large")
            << "{" + shown + "}"
            << "{\"type\":\"sync\",\"seenAt\":3,\"source\":{\"kind\":\"scene\",\"id\":\"T\",\"x\":"
               "\""
                + big + "\"}}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << "{" + shown + ",\"extSeenAt\":3}";
        // The source as a whole is small here. It is the id of 257 characters alone that gets it
        // refused.
        QTest::newRow("source id too long")
            << "{" + shown + "}"
            << "{\"type\":\"sync\",\"source\":{\"kind\":\"scene\",\"id\":\"" + QByteArray(257, 'i')
                + "\"}}"
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << "{" + shown + "}";
        // The size rule applies to what is stored too: the next sync removes the source although
        // its message brings none.
        QTest::newRow("stored source too large is dropped")
            << "{\"extSource\":{\"kind\":\"scene\",\"id\":\"T\",\"x\":\"" + big + "\"}}"
            << QByteArray("{\"type\":\"sync\",\"seenAt\":3}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << QByteArray("{\"extSeenAt\":3}");
        // An e-mail of over a million characters would make the reply too large. The account is
        // replied as null with its own time of 100, yet the record keeps it unchanged.
        const QByteArray hugeAccount = "\"account\":{\"token\":\"app\",\"email\":\""
            + QByteArray(1100000, 'e') + "\"},\"accountAt\":100";
        QTest::newRow("stored account too large is not replied")
            << "{" + hugeAccount + "}" << QByteArray("{\"type\":\"sync\"}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":100,\"account\":null,\"pick\":null}")
            << "{" + hugeAccount + "}";
        // A pick beyond the limit is only held back from the reply. Unlike an oversized stored
        // source, it is not removed from the record.
        const QByteArray hugePick =
            "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"S\"},\"at\":1,\"x\":\"" + big
            + "\"}";
        QTest::newRow("stored pick too large is not replied")
            << "{" + hugePick + "}" << QByteArray("{\"type\":\"sync\"}")
            << QByteArray("{\"type\":\"sync\",\"accountAt\":0,\"account\":null,\"pick\":null}")
            << "{" + hugePick + "}";
    }

    void limits()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, after);
        m_keychain->setItem(
            {SharedState::baseQuery(), before, KeychainAccessibility::AfterFirstUnlock});
        const QJsonObject answer = SafariWebExtensionHandler().beginRequest(json(message));
        QCOMPARE(answer, json(reply));
        // Measures the framed reply, since that is what goes out on the pipe.
        QVERIFY(NativeMessaging::frame(answer).size() <= SharedState::Limits::replyBytes);
        QCOMPARE(stored(), json(after));
    }

    // A time more than a day ahead counts as now, so a later sign-out in the app still wins.
    void futureAccountAtIsNow_data()
    {
        // The times are held as JSON text and spliced into the message as they stand.
        QTest::addColumn<QByteArray>("incoming");
        QTest::newRow("1e308") << QByteArray("1e308");
        // A day is 86400000 ms, so two of them are clearly past the allowance. Format 'f' with no
        // decimals keeps the number free of an exponent.
        QTest::newRow("two days ahead")
            << QByteArray::number(SharedState::nowMs() + 2 * 86400000.0, 'f', 0);
    }

    void futureAccountAtIsNow()
    {
        QFETCH(QByteArray, incoming);
        m_keychain->setItem({SharedState::baseQuery(), "{\"accountAt\":100}",
                             KeychainAccessibility::AfterFirstUnlock});
        // The clock is read on both sides of the call, so a time taken inside it must lie between
        // the two readings.
        const double before = SharedState::nowMs();
        (void)SafariWebExtensionHandler().beginRequest(
            json("{\"type\":\"sync\",\"accountAt\":" + incoming
                 + ",\"account\":{\"token\":\"web\",\"email\":\"\"}}"));
        const double after = SharedState::nowMs();
        const double at = stored().value(SharedState::Key::accountAt).toDouble();
        // The stored time is the handler's own clock and not the incoming one, yet the account
        // itself was accepted.
        QVERIFY(at >= before && at <= after);
        QVERIFY(SharedState::account());

        // The app signs out; the browser side's next sync with an ordinary time leaves it signed
        // out.
        SharedState::Record record = SharedState::load();
        // accountStamp() takes the record because the new stamp has to hold its own against the
        // time already stored in it.
        SharedState::setAccount(record, std::nullopt, SharedState::accountStamp(record));
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        const QJsonObject reply = SafariWebExtensionHandler().beginRequest(
            json("{\"type\":\"sync\",\"accountAt\":" + QByteArray::number(after, 'f', 0)
                 + ",\"account\":{\"token\":\"web\",\"email\":\"\"}}"));
        // The message carries the clock reading made before the sign-out, so it can at best tie
        // with the sign-out's stamp, and a tie keeps what is stored.
        QCOMPARE(reply.value("account"), QJsonValue(QJsonValue::Null));
        QVERIFY(!SharedState::account());
    }

    // A stored time far ahead (written before times were checked) no longer outranks every change.
    void storedFutureAccountAtHeals()
    {
        m_keychain->setItem({SharedState::baseQuery(), "{\"accountAt\":1e308}",
                             KeychainAccessibility::AfterFirstUnlock});
        // One minute ahead is within the allowed day, so this time is kept as sent. It is also
        // later than now, which is what the stored 1e308 counts as, and therefore wins.
        const QByteArray at = QByteArray::number(SharedState::nowMs() + 60000, 'f', 0);
        (void)SafariWebExtensionHandler().beginRequest(
            json("{\"type\":\"sync\",\"accountAt\":" + at
                 + ",\"account\":{\"token\":\"web\",\"email\":\"\"}}"));
        QCOMPARE(stored().value(SharedState::Key::accountAt).toDouble(), at.toDouble());
        QVERIFY(SharedState::account());
    }

    // Another writer holds the lock past the wait: the host saves nothing and replies from what
    // it read, merged in memory.
    void lockOutOfReachRepliesWithoutSaving()
    {
        const QByteArray before =
            "{\"account\":{\"token\":\"app\",\"email\":\"\"},\"accountAt\":100}";
        m_keychain->setItem(
            {SharedState::baseQuery(), before, KeychainAccessibility::AfterFirstUnlock});
        // Held until the function returns, so the handler's own attempt has to run out. The lock
        // must therefore exclude a second holder in the same process as well.
        const SharedState::Lock holder;
        // Without this check a lock that was never taken would leave the test proving nothing.
        QVERIFY(holder.isHeld());
        const QJsonObject reply = SafariWebExtensionHandler().beginRequest(
            json("{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":200,\"account\":null}"));
        // The sign-out at 200 beats the 100 that was read, so the reply says signed out while the
        // store still holds the account.
        QCOMPARE(reply,
                 json("{\"type\":\"sync\",\"accountAt\":200,\"account\":null,\"pick\":null}"));
        QCOMPARE(m_keychain->calls().size(), 1);
        QCOMPARE(m_keychain->item(SharedState::baseQuery())->data, before);
    }

    void framingInProcess()
    {
        // Four whole messages and one cut to 7 bytes: its length and the first 3 of 15 payload
        // bytes.
        const QByteArray input = framed("{\"type\":\"x\"}") + framed("[1]") + framed("")
            + framed("{\"type\":\"sync\"}") + framed("{\"type\":\"sync\"}").left(7);
        qint64 at = 0;
        // Returns the number of bytes copied, and 0 once the input is used up. With at most 3
        // bytes at a time, even the 4-byte length takes more than one read.
        const NativeMessaging::Source source = [&](char *buffer, qint64 size) -> qint64 {
            // Hand out the input in small pieces to exercise partial reads.
            const qint64 n = std::min<qint64>({size, 3, input.size() - at});
            std::memcpy(buffer, input.constData() + at, size_t(n));
            at += n;
            return n;
        };
        QByteArray output;
        // Input that ends inside a frame is an ordinary end, so serve() still returns true.
        QVERIFY(NativeMessaging::serve(source, [&](const QByteArray &data) {
            output += data;
            return true;
        }));
        QCOMPARE(at, input.size());
        // Answers the unknown type, the array and the empty payload. The cut frame gets no answer.
        const QByteArray unknown = framed("{\"type\":\"unknown\"}");
        // A comparison of bytes, so the keys stand in the alphabetical order in which QJsonObject
        // writes them.
        QCOMPARE(
            output,
            unknown + unknown + unknown
                + framed("{\"account\":null,\"accountAt\":0,\"pick\":null,\"type\":\"sync\"}"));
    }

    void oversizedFrameIsSkipped()
    {
        // One byte more than serve() accepts, the smallest length that has to be refused.
        const quint32 length = NativeMessaging::maxFrameLength + 1;
        qint64 served = 0;
        const qint64 total = 4 + qint64(length);
        const QByteArray tail = framed("{\"type\":\"sync\"}");
        // Plays a stream of three parts, told apart by how much was served: the length, the
        // oversized payload made up as it is asked for, and a normal message. The big payload
        // never exists in memory as a whole here.
        const NativeMessaging::Source source = [&](char *buffer, qint64 size) -> qint64 {
            if (served < 4) {
                std::memcpy(buffer, &length, 4);
                served = 4;
                return 4;
            }
            if (served < total) {
                // Stops at the end of the payload, so one read never mixes filler with the message
                // that follows.
                const qint64 n = std::min(size, total - served);
                std::memset(buffer, '{', size_t(n));
                served += n;
                return n;
            }
            // Counts from the start of the tail. Once it is used up n is 0, which tells serve()
            // that the input has ended.
            const qint64 offset = served - total;
            const qint64 n = std::min<qint64>(size, tail.size() - offset);
            std::memcpy(buffer, tail.constData() + offset, size_t(std::max<qint64>(n, 0)));
            served += std::max<qint64>(n, 0);
            return std::max<qint64>(n, 0);
        };
        QList<QByteArray> replies;
        QVERIFY(NativeMessaging::serve(source, [&](const QByteArray &data) {
            replies << data;
            return true;
        }));
        // The oversized frame is answered too, which keeps replies and messages in step, and its
        // payload is skipped to the exact byte, or the next length would be misread.
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies.at(0), framed("{\"type\":\"unknown\"}"));
        QCOMPARE(json(replies.at(1).mid(4)).value("type").toString(), QStringLiteral("sync"));
    }

    void outputGoneStopsServing()
    {
        // Two messages, so that a loop going on after the failed write would show up as a second
        // write.
        const QByteArray input = framed("{}") + framed("{}");
        qint64 at = 0;
        int writes = 0;
        const NativeMessaging::Source source = [&](char *buffer, qint64 size) -> qint64 {
            const qint64 n = std::min<qint64>(size, input.size() - at);
            std::memcpy(buffer, input.constData() + at, size_t(n));
            at += n;
            return n;
        };
        // A writer that returns false means the output is gone. serve() then stops at once and
        // returns false, leaving the second message unanswered.
        QVERIFY(!NativeMessaging::serve(source, [&](const QByteArray &) {
            ++writes;
            return false;
        }));
        QCOMPARE(writes, 1);
    }
};

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHandler)
#include "tst_handler.moc"
