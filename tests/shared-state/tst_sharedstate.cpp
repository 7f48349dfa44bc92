/*
 * Exercises the shared record's loading, saving, field access and locking, with an in-memory
 * keychain in place of the platform's. The record tests seed that store, queue status codes for
 * its next calls, run one SharedState function and then compare the recorded calls and the items
 * left behind. The lock tests use the real lock file and real threads. Waiters that timed out can
 * outlive the test that started them, so tests that need a free lock first poll until those
 * threads have ended.
 */
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSet>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/syscall.h>
#include <QThread>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using Op = MemoryKeychain::Operation;

namespace {

// Calls as a short text: U, A or C (update, add, copy), then + with the access group or - without.
QString describe(const QList<MemoryKeychain::Call> &calls)
{
    // An update refused with the group, repeated without it and followed by an add reads "U+ U-
    // A-", so one string checks the order, the kind and the group of the calls.
    QStringList parts;
    for (const auto &call : calls) {
        const QChar op = call.operation == Op::Update ? u'U'
            : call.operation == Op::Add               ? u'A'
                                                      : u'C';
        parts << QString(op) + (call.query.accessGroup ? u'+' : u'-');
    }
    return parts.join(u' ');
}

// Text that does not parse gives an empty object, not an error, so a mistyped literal in a test
// would compare as {}.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// A store slow enough that unguarded load–modify–save sequences would interleave.
class SlowKeychain final : public Keychain
{
public:
    int copyMatching(const KeychainQuery &query, QByteArray *data) override
    {
        const int status = m_store.copyMatching(query, data);
        // Sleeps after the data has been read, so the caller gets a copy that is already 2 ms old.
        // Without a lock, another thread could save in that gap and have its change overwritten.
        QThread::msleep(2);
        return status;
    }
    int update(const KeychainQuery &query, const QByteArray &data) override
    {
        return m_store.update(query, data);
    }
    int add(const KeychainQuery &query, const QByteArray &data, KeychainAccessibility a) override
    {
        return m_store.add(query, data, a);
    }

private:
    MemoryKeychain m_store;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a matching _data
// slot once for each row. init and cleanup surround each row, so the items and scripted statuses
// of one row cannot reach the next.
class TestSharedState : public QObject
{
    Q_OBJECT

private:
    // Shared with SharedState, so a test can script the store before a call and inspect it
    // afterwards. concurrentThreadsLoseNothing puts another store in its place.
    std::shared_ptr<MemoryKeychain> m_keychain;

    // Puts the item in directly, not through SharedState::save, and it does not show up in the
    // recorded calls: after seeding, a load is still listed as a lone "C+".
    void store(const QByteArray &data, const KeychainQuery &query = SharedState::baseQuery())
    {
        m_keychain->setItem({query, data, KeychainAccessibility::AfterFirstUnlock});
    }

private Q_SLOTS:
    void init()
    {
        m_keychain = std::make_shared<MemoryKeychain>();
        SharedState::setKeychain(m_keychain);
    }

    void cleanup() { SharedState::setKeychain(nullptr); }

    void baseQuery()
    {
        // The expected values are spelled out here instead of being taken from SharedState, so a
        // changed identity fails the test. An item stored under the old service, account or group
        // would no longer be found.
        const KeychainQuery q = SharedState::baseQuery();
        QCOMPARE(q.service, QStringLiteral("com.lumavesper.shared"));
        QCOMPARE(q.account, QStringLiteral("state"));
        QCOMPARE(q.accessGroup, QStringLiteral("K4TQ8NJ2HR.com.lumavesper.shared"));
        QVERIFY(q.dataProtection);
    }

    void load_data()
    {
        // Statuses are used up one per keychain call, in order; once the list is empty, calls get
        // the memory store's own result.
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QByteArray>("stored"); // empty: no item
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("failed");

        const QByteArray object = "{\"a\":1,\"other\":{\"x\":[true]}}";
        QTest::newRow("no item") << QList<int>{} << QByteArray() << "C+" << QByteArray("{}")
                                 << false;
        QTest::newRow("stored object") << QList<int>{} << object << "C+" << object << false;
        // The refusal is spent on the first copy. The second leaves the group out of its query and
        // still finds the item, although that was stored with the group.
        QTest::newRow("group refused, found without")
            << QList<int>{-34018} << object << "C+ C-" << object << false;
        QTest::newRow("group refused, no item")
            << QList<int>{-34018} << QByteArray() << "C+ C-" << QByteArray("{}") << false;
        QTest::newRow("group refused twice")
            << QList<int>{-34018, -34018} << object << "C+ C-" << QByteArray("{}") << true;
        // Only a refused group leads to a second attempt, and that attempt's own status then
        // decides: being locked there means a failed load, unlike the missing item in the row
        // "group refused, no item".
        QTest::newRow("group refused, then locked")
            << QList<int>{-34018, -25308} << object << "C+ C-" << QByteArray("{}") << true;
        QTest::newRow("locked") << QList<int>{-25308} << object << "C+" << QByteArray("{}") << true;
        QTest::newRow("no store") << QList<int>{-25291} << QByteArray() << "C+" << QByteArray("{}")
                                  << true;
        // Data that was read but is no JSON object gives an empty record without the failed flag,
        // so it may be saved over. A store that refused the read sets the flag, and that blocks
        // saving.
        QTest::newRow("not JSON") << QList<int>{} << QByteArray("{oops") << "C+" << QByteArray("{}")
                                  << false;
        QTest::newRow("array") << QList<int>{} << QByteArray("[1,2]") << "C+" << QByteArray("{}")
                               << false;
        QTest::newRow("string") << QList<int>{} << QByteArray("\"text\"") << "C+"
                                << QByteArray("{}") << false;
        // One space stands for empty data here, because an empty byte array in this column means
        // that no item is stored.
        QTest::newRow("empty data")
            << QList<int>{} << QByteArray(" ") << "C+" << QByteArray("{}") << false;
    }

    void load()
    {
        QFETCH(QList<int>, script);
        QFETCH(QByteArray, stored);
        QFETCH(QString, calls);
        QFETCH(QByteArray, expected);
        QFETCH(bool, failed);
        if (!stored.isEmpty())
            store(stored);
        m_keychain->scriptStatuses(script);

        const SharedState::Record record = SharedState::load();
        QCOMPARE(describe(m_keychain->calls()), calls);
        QCOMPARE(record.object(), json(expected));
        QCOMPARE(record.loadFailed(), failed);
        // A status left over would mean that load made fewer calls than the row scripted.
        QVERIFY(m_keychain->pendingStatuses().isEmpty());
    }

    void save_data()
    {
        QTest::addColumn<bool>("itemExists");
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("storedAs"); // "+" with the group, "-" without, "" no change

        // Saving tries an update first and adds only when no item was found. In either step a
        // refused group is retried once without the group, and another error ends the save.
        QTest::newRow("update") << true << QList<int>{} << "U+"
                                << "+";
        QTest::newRow("no item: add") << false << QList<int>{} << "U+ A+"
                                      << "+";
        QTest::newRow("update fails otherwise: stop") << true << QList<int>{-61} << "U+"
                                                      << "";
        // The retry without the group updates the item in place, so the item keeps the group it
        // was stored with; hence "+" although the last call was "U-".
        QTest::newRow("group refused, retried update") << true << QList<int>{-34018} << "U+ U-"
                                                       << "+";
        // Once the group has been refused for the update, the add leaves it out from the start:
        // "U+ U- A-", not "U+ U- A+ A-".
        QTest::newRow("group refused, no item: add without")
            << false << QList<int>{-34018} << "U+ U- A-"
            << "-";
        QTest::newRow("group refused, retry fails: stop")
            << true << QList<int>{-34018, -61} << "U+ U-"
            << "";
        // The leading 0 lets the update run as normal. It finds no item, so the save goes on to
        // the add, which gets the refusal.
        QTest::newRow("add refuses group: add without")
            << false << QList<int>{0, -34018} << "U+ A+ A-"
            << "-";
        QTest::newRow("add refuses group twice")
            << false << QList<int>{0, -34018, -34018} << "U+ A+ A-"
            << "";
        QTest::newRow("add fails otherwise: stop") << false << QList<int>{0, -61} << "U+ A+"
                                                   << "";
    }

    void save()
    {
        QFETCH(bool, itemExists);
        QFETCH(QList<int>, script);
        QFETCH(QString, calls);
        QFETCH(QString, storedAs);
        const QByteArray before = "{\"before\":1}";
        if (itemExists)
            store(before);
        m_keychain->scriptStatuses(script);

        // Built from an object and not by load, so there is neither a failed read nor an
        // unreadable original to handle, and the call list holds the save alone.
        SharedState::Record record(json("{\"after\":2.5}"));
        SharedState::save(record);
        QCOMPARE(describe(m_keychain->calls()), calls);
        QVERIFY(m_keychain->pendingStatuses().isEmpty());

        const auto items = m_keychain->items();
        // With no change expected, a seeded item must still hold its old data, and a store that
        // was empty must stay empty.
        if (storedAs.isEmpty()) {
            QCOMPARE(items.size(), itemExists ? 1 : 0);
            if (itemExists)
                QCOMPARE(items.constFirst().data, before);
            return;
        }
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.constFirst().data, QByteArray("{\"after\":2.5}"));
        QCOMPARE(items.constFirst().query.accessGroup.has_value(), storedAs == u"+");
        // Accessibility and data protection are checked for new items only, since an update
        // changes the data of an item that store() had already set up with these attributes.
        if (!itemExists) {
            QCOMPARE(items.constFirst().accessibility, KeychainAccessibility::AfterFirstUnlock);
            QVERIFY(items.constFirst().query.dataProtection);
        }
    }

    void firstSaveCreatesTheItem()
    {
        // Finding no item is not a failed load. The empty record may therefore be saved, and that
        // creates the item with "{}".
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        SharedState::save(record);
        const auto item = m_keychain->item(SharedState::baseQuery());
        QVERIFY(item);
        QCOMPARE(item->data, QByteArray("{}"));
        QCOMPARE(item->accessibility, KeychainAccessibility::AfterFirstUnlock);
        QCOMPARE(item->query, SharedState::baseQuery());
    }

    // A record that could not be read must not replace the stored one.
    void saveSkipsAFailedLoad()
    {
        const QByteArray stored = "{\"account\":{\"token\":\"t\",\"email\":\"\"},\"accountAt\":5}";
        store(stored);
        // The item is there but the read is refused, so the record looks empty while the store
        // still holds an account.
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        SharedState::Record record = SharedState::load();
        QVERIFY(record.loadFailed());
        SharedState::setSeen(record, 10.0);
        // The failed flag has to travel with a copy. A copy without it would overwrite the stored
        // account with a record holding only the seen time.
        const SharedState::Record copy = record;
        // Drops the load's own copy call, so that the empty list below speaks for the save alone.
        m_keychain->clearCalls();
        SharedState::save(copy);
        QVERIFY(m_keychain->calls().isEmpty());
        QCOMPARE(m_keychain->items().constFirst().data, stored);
    }

    void notAnObjectIsReplaced()
    {
        store("[\"old\"]");
        // An array parses as JSON but is no record, so loading succeeds with an empty one and the
        // save may replace it.
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        record.insert(QStringLiteral("k"), 1);
        SharedState::save(record);
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"k\":1}"));
    }

    // Stored data that is no readable record is kept aside in an item of its own before the next
    // save replaces it, once however often it is saved over; a store that cannot keep it gets
    // no save either.
    void unreadableRecordIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("{\"account\":{\"token\":\"t\"");
        QTest::newRow("an array") << QByteArray("[\"old\"]");
        // The brackets balance, but 1100 levels are more than the 1024 that Qt's JSON parser
        // accepts, so even well-formed text can be unreadable.
        QTest::newRow("nested 1100 deep") << QByteArray(1100, '[') + QByteArray(1100, ']');
        QTest::newRow("an object nested 1100 deep")
            << QByteArray(1100 * 5, 'x').replace("xxxxx", "{\"a\":") + "1" + QByteArray(1100, '}');
    }
    void unreadableRecordIsKeptAside()
    {
        QFETCH(QByteArray, stored);
        store(stored);
        // The load itself reports no failure; that the stored data was unreadable shows only when
        // save first puts a copy aside.
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        QVERIFY(record.object().isEmpty());
        record.insert(QStringLiteral("k"), 1);
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        QCOMPARE(m_keychain->item(SharedState::baseQuery())->data, QByteArray("{\"k\":1}"));
        // The query for the copy is made from the stored data, so the test can find the copy by
        // passing the same bytes.
        const std::optional<MemoryKeychain::Item> kept =
            m_keychain->item(SharedState::keptAsideQuery(stored));
        QVERIFY(kept);
        QCOMPARE(kept->data, stored);
        QCOMPARE(kept->query.service, QStringLiteral("com.lumavesper.shared"));
        QVERIFY(kept->query.account.startsWith(u"state.unreadable."));
        QCOMPARE(m_keychain->items().size(), 2);

        // Saved again (the same loaded record): still one copy.
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        QCOMPARE(m_keychain->items().size(), 2);
        // A readable record saves with no copy at all.
        m_keychain->clearCalls();
        // By now the stored record is readable, so loading and saving take one copy and one
        // update, with no further call to keep anything aside.
        SharedState::Record readable = SharedState::load();
        readable.insert(QStringLiteral("k"), 2);
        QCOMPARE(SharedState::save(readable), KeychainStatus::Success);
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+ U+"));
    }

    void unreadableRecordStaysWhenItCannotBeKept()
    {
        store("not json");
        SharedState::Record record = SharedState::load();
        record.insert(QStringLiteral("k"), 1);
        // The single status hits the first call that save makes. That the record stays as it was,
        // with no second item, shows that keeping the copy comes before the update and that its
        // failure ends the save.
        m_keychain->scriptStatuses({KeychainStatus::IoError});
        QCOMPARE(SharedState::save(record), KeychainStatus::IoError);
        QCOMPARE(m_keychain->items().size(), 1);
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("not json"));
    }

    void unrepresentableWritesNothing_data()
    {
        QTest::addColumn<QJsonValue>("value");
        // JSON has no form for NaN or infinity, and Qt's writer puts null in their place, so
        // saving such a record would silently change the value.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << QJsonValue(nan);
        QTest::newRow("infinity in an object") << QJsonValue(QJsonObject{{"at", inf}});
        // The bad number sits two arrays deep, so a check of the top-level values alone would miss
        // it.
        QTest::newRow("-infinity in an array") << QJsonValue(QJsonArray{1, QJsonArray{-inf}});
    }

    void unrepresentableWritesNothing()
    {
        QFETCH(QJsonValue, value);
        store("{\"keep\":true}");
        SharedState::Record record = SharedState::load();
        record.insert(QStringLiteral("bad"), value);
        // serialize returns nothing for such a record, and save then leaves the keychain alone
        // altogether: the good record stays and no call is made.
        QVERIFY(!SharedState::serialize(record.object()));
        m_keychain->clearCalls();
        SharedState::save(record);
        QVERIFY(m_keychain->calls().isEmpty());
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"keep\":true}"));
    }

    void roundTripKeepsUnknownKeysAndFractions()
    {
        // The "future" member stands for data this code does not know. Changing the account must
        // carry it through load and save unchanged, along with the fraction in the pick's time.
        const QByteArray stored =
            "{\"future\":{\"n\":[1,\"two\",null]},\"pick\":{\"at\":1700000000000.25,"
            "\"source\":{\"id\":\"x\",\"kind\":\"scene\"}}}";
        store(stored);
        SharedState::Record record = SharedState::load();
        SharedState::setAccount(record, SharedState::Account{QStringLiteral("tok"), QString()},
                                1700000000123.5);
        SharedState::save(record);
        // Parses the saved bytes again, so the comparison is by value and does not depend on the
        // order of the keys.
        const QJsonObject saved =
            QJsonDocument::fromJson(m_keychain->items().constFirst().data).object();
        QCOMPARE(saved.value("future"), json(stored).value("future"));
        QCOMPARE(saved.value(SharedState::Key::pick), json(stored).value(SharedState::Key::pick));
        QCOMPARE(saved.value(SharedState::Key::accountAt).toDouble(), 1700000000123.5);
    }

    void modifyIsOneWriterStep()
    {
        store("{\"other\":1}");
        const SharedState::Modified saved = SharedState::modify([](SharedState::Record &record) {
            // On failure QVERIFY executes a plain return, which does not compile in a lambda that
            // returns bool. The inner lambda returns nothing, so the macro can be used there.
            [&] { QVERIFY(!record.loadFailed()); }();
            record.insert(QStringLiteral("mine"), 2);
            return true;
        });
        QCOMPARE(saved.outcome, SharedState::WriteOutcome::Saved);
        QCOMPARE(saved.record.object(), json("{\"other\":1,\"mine\":2}"));
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+ U+"));
        // QJsonObject keeps its keys sorted, so "mine" is written before "other" although it was
        // added later.
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"mine\":2,\"other\":1}"));

        m_keychain->clearCalls();
        // Returning false declines the write: the store is read but not updated. written() is
        // still true, since nothing the callback wanted saved was lost.
        const SharedState::Modified declined = SharedState::modify([](SharedState::Record &record) {
            record.insert(QStringLiteral("mine"), 5);
            return false;
        });
        QCOMPARE(declined.outcome, SharedState::WriteOutcome::Unchanged);
        QVERIFY(declined.written());
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+"));

        // With the read refused, modify must not go on to an update even though the callback asks
        // for one; the outcome names the locked store as the reason.
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        m_keychain->clearCalls();
        const SharedState::Modified skipped = SharedState::modify([](SharedState::Record &record) {
            record.insert(QStringLiteral("mine"), 3);
            return true;
        });
        QVERIFY(skipped.record.loadFailed());
        QCOMPARE(skipped.outcome, SharedState::WriteOutcome::StoreLocked);
        QVERIFY(!skipped.written());
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+"));

        // The 0 lets the read through and the second status fails the update, so this is a write
        // that was tried and failed, not one that was skipped.
        m_keychain->scriptStatuses({0, KeychainStatus::NotAvailable});
        m_keychain->clearCalls();
        const SharedState::Modified unsaved = SharedState::modify([](SharedState::Record &record) {
            record.insert(QStringLiteral("mine"), 4);
            return true;
        });
        QCOMPARE(unsaved.outcome, SharedState::WriteOutcome::Failed);
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+ U+"));
    }

    // Without the lock nothing is written, yet the caller gets the record changed in memory.
    void modifyWithoutTheLockWritesNothing()
    {
        store("{\"other\":1}");
        // The lock also excludes a second Lock object in the same process and thread, so holding
        // one here is enough to make modify time out after its 50 ms.
        const SharedState::Lock holder;
        QVERIFY(holder.isHeld());
        const SharedState::Modified result = SharedState::modify(
            [](SharedState::Record &record) {
            record.insert(QStringLiteral("mine"), 2);
            return true;
            },
            50);
        QCOMPARE(result.outcome, SharedState::WriteOutcome::LockTimedOut);
        QVERIFY(!result.written());
        QCOMPARE(result.record.object(), json("{\"other\":1,\"mine\":2}"));
        // The record is read even without the lock, so the returned one holds the stored "other"
        // as well as the callback's "mine".
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+"));
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"other\":1}"));
    }

    void setAccount()
    {
        SharedState::Record record(
            json("{\"account\":{\"token\":\"old\",\"email\":\"o\",\"extra\":1},\"accountAt\":3}"));
        SharedState::setAccount(
            record, SharedState::Account{QStringLiteral("t"), QStringLiteral("e@x")}, 42.5);
        // The account object is replaced as a whole, not merged: the old "extra" member is gone.
        QCOMPARE(record.value(SharedState::Key::account).toObject(),
                 json("{\"token\":\"t\",\"email\":\"e@x\"}"));
        QCOMPARE(record.value(SharedState::Key::accountAt).toDouble(), 42.5);
        // Signing out removes the account but still moves accountAt, here from 42.5 to 43, so the
        // removal has a time of its own to be compared by.
        SharedState::setAccount(record, std::nullopt, 43);
        QVERIFY(!record.contains("account"));
        QCOMPARE(record.value(SharedState::Key::accountAt).toDouble(), 43.0);
    }

    void accountStamp_data()
    {
        QTest::addColumn<double>("storedFromNow"); // NaN: no "accountAt"
        QTest::addColumn<bool>("afterStored");
        QTest::newRow("none stored") << std::nan("") << false;
        QTest::newRow("older stored") << -5000.0 << false;
        // A stored time one hour ahead, 3600000 ms, is within the allowed day, so the new stamp is
        // that time plus 1 ms and still counts as later.
        QTest::newRow("an hour ahead") << 3600000.0 << true;
        // Two days are 172800000 ms, beyond the allowed day, so the stored time is ignored and the
        // stamp is the present time.
        QTest::newRow("more than a day ahead") << 2 * 86400000.0 << false;
    }

    // An app account change is always the newest, so a browser clock running ahead cannot undo a
    // sign-out; a time beyond a day ahead is not followed.
    void accountStamp()
    {
        QFETCH(double, storedFromNow);
        QFETCH(bool, afterStored);
        SharedState::Record record;
        const double before = SharedState::nowMs();
        if (!std::isnan(storedFromNow))
            record.insert(SharedState::Key::accountAt, before + storedFromNow);
        const double stamp = SharedState::accountStamp(record);
        // The clock moves during the call, so when the stamp is the present time it is only
        // required to lie between the readings taken before and after.
        const double after = SharedState::nowMs();
        if (afterStored) {
            QCOMPARE(stamp, before + storedFromNow + 1);
        } else {
            QVERIFY(stamp >= before);
            QVERIFY(stamp <= after);
        }
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<bool>("fits");
        const QByteArray id256(256, 'i');
        QTest::newRow("short") << QByteArray("{\"kind\":\"scene\",\"id\":\"a\"}") << true;
        QTest::newRow("id of 256") << "{\"kind\":\"scene\",\"id\":\"" + id256 + "\"}" << true;
        QTest::newRow("id of 257") << "{\"kind\":\"scene\",\"id\":\"" + id256 + "i\"}" << false;
        QTest::newRow("kind of 257") << "{\"kind\":\"" + id256 + "k\",\"id\":\"a\"}" << false;
        // The text around the x's takes 28 bytes, so 4068 of them make exactly 4096 bytes, the
        // largest size that fits, and 4069 make 4097. The kind and id are short, so only the total
        // size decides.
        QTest::newRow("4096 bytes")
            << "{\"kind\":\"s\",\"id\":\"a\",\"x\":\"" + QByteArray(4096 - 28, 'x') + "\"}" << true;
        QTest::newRow("4097 bytes")
            << "{\"kind\":\"s\",\"id\":\"a\",\"x\":\"" + QByteArray(4097 - 28, 'x') + "\"}"
            << false;
    }

    void limits()
    {
        QFETCH(QByteArray, object);
        QFETCH(bool, fits);
        QCOMPARE(SharedState::fitsLimits(json(object)), fits);
    }

    void accountWithinLimits_data()
    {
        QTest::addColumn<int>("tokenLength");
        QTest::addColumn<int>("emailLength");
        QTest::addColumn<bool>("present");
        // Both lengths are at their limits at once; the next rows exceed one limit by a single
        // character and keep the other value short.
        QTest::newRow("largest") << 4096 << 320 << true;
        QTest::newRow("token too long") << 4097 << 5 << false;
        QTest::newRow("e-mail too long") << 5 << 321 << false;
    }

    // An account beyond the limits is no account: it is never sent to the service.
    void accountWithinLimits()
    {
        QFETCH(int, tokenLength);
        QFETCH(int, emailLength);
        QFETCH(bool, present);
        const SharedState::Account account{QString(tokenLength, u't'), QString(emailLength, u'e')};
        SharedState::Record record;
        SharedState::setAccount(record, account, 1);
        // setAccount does not report a problem with an oversized account; reading it back gives
        // none, and fitsLimits must agree with that.
        QCOMPARE(SharedState::account(record).has_value(), present);
        QCOMPARE(SharedState::fitsLimits(account), present);
    }

    void setPick()
    {
        SharedState::Record record(json(
            "{\"pick\":{\"source\":{\"kind\":\"workshop\",\"id\":\"1\"},\"at\":1,\"old\":true}}"));
        const double before = SharedState::nowMs();
        SharedState::setPick(record, QStringLiteral("scene"), QStringLiteral("aurora"));
        const QJsonObject pick = record.value(SharedState::Key::pick).toObject();
        QCOMPARE(pick.value(SharedState::Key::source).toObject(),
                 json("{\"kind\":\"scene\",\"id\":\"aurora\"}"));
        // The pick is built anew, so the "old" member of the previous one does not survive.
        QCOMPARE(pick.keys(), (QStringList{"at", "source"}));
        QVERIFY(pick.value(SharedState::Key::at).toDouble() >= before);
        // A time passed in is stored as given; without one, as in the first call, the present time
        // is used.
        SharedState::setPick(record, QStringLiteral("workshop"), QStringLiteral("9"), 77.0);
        QCOMPARE(
            record.value(SharedState::Key::pick).toObject().value(SharedState::Key::at).toDouble(),
            77.0);
    }

    // Every setter writes the keys both deliverables read, spelled as the other process and
    // older builds stored them; members they do not own stay.
    void settersWriteTheStoredForm()
    {
        SharedState::Record record(json("{\"later\":[1]}"));
        SharedState::setAccount(record, SharedState::Account{"t", "e@x"}, 1);
        SharedState::setPick(record, QStringLiteral("scene"), QStringLiteral("X"), 4);
        SharedState::setSeen(record, 2);
        SharedState::setOnChart(record, 3.5);
        SharedState::setSource(record, json("{\"kind\":\"workshop\",\"id\":\"9\",\"v\":2}"));
        // Compares the exact text, since another process reads these keys. They come out sorted,
        // "later" stays untouched, and the extra "v" given to setSource is kept.
        QCOMPARE(
            *SharedState::serialize(record.object()),
            QByteArray("{\"account\":{\"email\":\"e@x\",\"token\":\"t\"},\"accountAt\":1,"
                       "\"extOnChartAt\":3.5,\"extSeenAt\":2,"
                       "\"extSource\":{\"id\":\"9\",\"kind\":\"workshop\",\"v\":2},\"later\":[1],"
                       "\"pick\":{\"at\":4,\"source\":{\"id\":\"X\",\"kind\":\"scene\"}}}"));
        QCOMPARE(SharedState::timestamp(record, SharedState::Key::extSeenAt)->toMSecsSinceEpoch(),
                 2);
        // A stored 3.5 ms reads back as 3: the fraction stays in the record and is cut off only in
        // the QDateTime.
        QCOMPARE(
            SharedState::timestamp(record, SharedState::Key::extOnChartAt)->toMSecsSinceEpoch(), 3);
        QCOMPARE(SharedState::extSource(record), (SharedState::SkinRef{"workshop", "9"}));
        QCOMPARE(SharedState::pendingPick(record), (SharedState::SkinRef{"scene", "X"}));
        // Once the reported source has the same kind and id as the pick, nothing is pending any
        // more.
        SharedState::setSource(record, json("{\"kind\":\"scene\",\"id\":\"X\"}"));
        QCOMPARE(SharedState::pendingPick(record), std::nullopt);
        QCOMPARE(SharedState::account(record), (SharedState::Account{"t", "e@x"}));
    }

    void account_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email");
        QTest::newRow("none") << QByteArray("{}") << false << ""
                              << "";
        QTest::newRow("full") << QByteArray("{\"account\":{\"token\":\"t\",\"email\":\"a@b\"}}")
                              << true << "t"
                              << "a@b";
        // An empty e-mail is accepted, but the member must be there: the row without it gives no
        // account. A token must be a string that is not empty.
        QTest::newRow("empty email")
            << QByteArray("{\"account\":{\"token\":\"t\",\"email\":\"\"}}") << true << "t"
            << "";
        QTest::newRow("empty token")
            << QByteArray("{\"account\":{\"token\":\"\",\"email\":\"a@b\"}}") << false << ""
            << "";
        QTest::newRow("no email member")
            << QByteArray("{\"account\":{\"token\":\"t\"}}") << false << ""
            << "";
        QTest::newRow("numeric token")
            << QByteArray("{\"account\":{\"token\":5,\"email\":\"\"}}") << false << ""
            << "";
        QTest::newRow("not an object") << QByteArray("{\"account\":\"t\"}") << false << ""
                                       << "";
    }

    void account()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, present);
        QFETCH(QString, token);
        QFETCH(QString, email);
        const auto result = SharedState::account(SharedState::Record(json(record)));
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, (SharedState::Account{token, email}));
        // The loading form reads the same from the store.
        store(record);
        // Both forms must agree, also for the malformed rows, where the answer is no account.
        QCOMPARE(SharedState::account(), result);
    }

    void pendingPick_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("pending"); // "kind/id" or empty for none
        // A pick is pending while the reported source does not have both its kind and its id.
        // Further members are ignored, and a source that is missing or malformed counts as
        // different, so the pick stays pending.
        const QByteArray pick = "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"X\"},\"at\":1}";
        QTest::newRow("no pick") << QByteArray("{}") << "";
        QTest::newRow("pick, no source") << "{" + pick + "}"
                                         << "scene/X";
        QTest::newRow("shown, with extra members")
            << "{" + pick + ",\"extSource\":{\"kind\":\"scene\",\"id\":\"X\",\"v\":2}}"
            << "";
        QTest::newRow("other kind")
            << "{" + pick + ",\"extSource\":{\"kind\":\"workshop\",\"id\":\"X\"}}"
            << "scene/X";
        QTest::newRow("other id") << "{" + pick
                + ",\"extSource\":{\"kind\":\"scene\",\"id\":\"Y\"}}"
                                  << "scene/X";
        QTest::newRow("source without id") << "{" + pick + ",\"extSource\":{\"kind\":\"scene\"}}"
                                           << "scene/X";
        QTest::newRow("source not an object") << "{" + pick + ",\"extSource\":\"scene\"}"
                                              << "scene/X";
        // Here the pick itself names nothing usable, so there is nothing to wait for, whatever the
        // source says.
        QTest::newRow("pick without source") << QByteArray("{\"pick\":{\"at\":1}}") << "";
        QTest::newRow("pick id not a string")
            << QByteArray("{\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":3}}}") << "";
    }

    void pendingPick()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, pending);
        const auto result = SharedState::pendingPick(SharedState::Record(json(record)));
        // Having no result becomes an empty string, which matches the empty column; otherwise
        // scene and X become "scene/X".
        QCOMPARE(result ? result->kind + u'/' + result->id : QString(), pending);
        store(record);
        QCOMPARE(SharedState::pendingPick(), result);
    }

    void extSource_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("source");
        QTest::newRow("none") << QByteArray("{}") << "";
        QTest::newRow("with extras")
            << QByteArray("{\"extSource\":{\"kind\":\"workshop\",\"id\":\"7\",\"t\":1}}")
            << "workshop/7";
        // A source needs both its kind and its id. If one is missing the result is none, not a
        // half-filled reference.
        QTest::newRow("kind missing") << QByteArray("{\"extSource\":{\"id\":\"7\"}}") << "";
        QTest::newRow("array") << QByteArray("{\"extSource\":[\"workshop\",\"7\"]}") << "";
    }

    void extSource()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, source);
        const auto result = SharedState::extSource(SharedState::Record(json(record)));
        QCOMPARE(result ? result->kind + u'/' + result->id : QString(), source);
        store(record);
        QCOMPARE(SharedState::extSource(), result);
    }

    void timestamp_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<qint64>("ms"); // -1: none
        QTest::newRow("absent") << QByteArray("{}") << qint64(-1);
        // Zero and negative numbers count as no time at all, and so does a number stored as a
        // string.
        QTest::newRow("zero") << QByteArray("{\"extSeenAt\":0}") << qint64(-1);
        QTest::newRow("negative") << QByteArray("{\"extSeenAt\":-5}") << qint64(-1);
        QTest::newRow("string") << QByteArray("{\"extSeenAt\":\"1500\"}") << qint64(-1);
        QTest::newRow("1500") << QByteArray("{\"extSeenAt\":1500}") << qint64(1500);
        QTest::newRow("fraction") << QByteArray("{\"extSeenAt\":1700000000000.75}")
                                  << qint64(1700000000000);
        QTest::newRow("9e15") << QByteArray("{\"extSeenAt\":9e15}") << qint64(9000000000000000);
        // Doubles just below 2^63 are 1024 apart, so this is the largest one that still fits a
        // qint64, and it must come through unchanged.
        QTest::newRow("2^63 - 1024")
            << QByteArray("{\"extSeenAt\":9223372036854774784}") << qint64(9223372036854774784);
        // 2^63 is one more than a qint64 can hold, and converting such a double directly is
        // undefined behaviour in C++. The result is therefore the largest qint64.
        QTest::newRow("2^63") << QByteArray("{\"extSeenAt\":9223372036854775808}")
                              << std::numeric_limits<qint64>::max();
        QTest::newRow("1e300") << QByteArray("{\"extSeenAt\":1e300}")
                               << std::numeric_limits<qint64>::max();
        QTest::newRow("1e308") << QByteArray("{\"extSeenAt\":1e308}")
                               << std::numeric_limits<qint64>::max();
        // Greater than zero, so a time is present, although cutting off the fraction leaves 0. The
        // sign is thus judged before the conversion.
        QTest::newRow("smallest above 0") << QByteArray("{\"extSeenAt\":5e-324}") << qint64(0);
        QTest::newRow("-1e308") << QByteArray("{\"extSeenAt\":-1e308}") << qint64(-1);
    }

    void timestamp()
    {
        QFETCH(QByteArray, record);
        QFETCH(qint64, ms);
        const auto result =
            SharedState::timestamp(SharedState::Record(json(record)), SharedState::Key::extSeenAt);
        // A row's -1 stands for none; 0 is a real result, which the smallest positive number
        // gives.
        QCOMPARE(result.has_value(), ms >= 0);
        QVERIFY(!result || result->isValid());
        if (result) {
            QCOMPARE(result->toMSecsSinceEpoch(), ms);
            QCOMPARE(result->timeSpec(), Qt::UTC);
        }
        store(record);
        QCOMPARE(SharedState::timestamp(SharedState::Key::extSeenAt), result);
    }

    void lockExcludesAndTimesOut()
    {
        {
            SharedState::Lock first;
            QVERIFY(first.isHeld());
            QCOMPARE(SharedState::Lock::path(),
                     SharedState::Lock::directory() + "/lumavesper-shared.lock");
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(SharedState::Lock::path()).constData(), &info), 0);
            // Only the owner may read or write the lock file; the mask drops the file type bits
            // from the mode.
            QCOMPARE(info.st_mode & 0777, 0600u);
            // A second holder gives up instead of hanging.
            SharedState::Lock second(50);
            QVERIFY(!second.isHeld());
        }
        // The second holder's thread still takes the lock when it comes and drops it at once;
        // on a loaded machine that can outlast a short wait, so the lock counts as free once that
        // thread has ended.
        QTRY_COMPARE_WITH_TIMEOUT(lockWaiters().size(), 0, 60000);
        SharedState::Lock again(50);
        QVERIFY(again.isHeld());
    }

    // Threads each holding their own lock take turns, so none of their keys is lost.
    void concurrentThreadsLoseNothing()
    {
        SharedState::setKeychain(std::make_shared<SlowKeychain>());
        // Twelve threads add 1 to their own key four times. Every save writes the whole record, so
        // one made from an outdated copy would drop other threads' keys or set their numbers back.
        constexpr int writers = 12;
        constexpr int rounds = 4;
        // Failures are counted here and compared on the main thread after the joins, since a
        // QCOMPARE in a worker would only leave that thread's function.
        std::atomic<int> unheld = 0;
        QList<QThread *> threads;
        for (int i = 0; i < writers; ++i) {
            threads << QThread::create([i, &unheld] {
                const QString key = QStringLiteral("t%1").arg(i);
                for (int r = 0; r < rounds; ++r) {
                    SharedState::Lock lock;
                    if (!lock.isHeld())
                        ++unheld;
                    SharedState::Record record = SharedState::load();
                    record.insert(key, record.value(key).toInt() + 1);
                    SharedState::save(record);
                }
            });
            threads.last()->start();
        }
        for (QThread *t : std::as_const(threads)) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        QCOMPARE(unheld.load(), 0);
        const SharedState::Record record = SharedState::load();
        QCOMPARE(record.object().size(), writers);
        for (int i = 0; i < writers; ++i)
            QCOMPARE(record.value(QStringLiteral("t%1").arg(i)).toInt(), rounds);
    }

    // The lock's folder depends on the user id only: whatever a process's environment says,
    // /run/user/UID when it is private to this user, else /tmp/lumavesper-UID.
    void lockFolderIgnoresTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value"); // empty: unset
        QTest::newRow("no XDG_RUNTIME_DIR") << QByteArray("XDG_RUNTIME_DIR") << QString();
        QTest::newRow("another XDG_RUNTIME_DIR") << QByteArray("XDG_RUNTIME_DIR") << "run";
        QTest::newRow("another XDG_CACHE_HOME") << QByteArray("XDG_CACHE_HOME") << "cache";
        QTest::newRow("no XDG_CACHE_HOME") << QByteArray("XDG_CACHE_HOME") << QString();
        QTest::newRow("another HOME") << QByteArray("HOME") << "home";
    }
    void lockFolderIgnoresTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        const QString before = SharedState::Lock::directory();
        QVERIFY(!before.isEmpty());
        const QByteArray saved = qgetenv(variable.constData());
        // An unset variable and an empty one both read as empty, so whether it was set is
        // remembered separately.
        const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
        // A failing check returns from the test early; the guard restores the variable on that
        // path too, so later tests see the real environment.
        const auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv(variable.constData(), saved);
            else
                qunsetenv(variable.constData());
        });
        QTemporaryDir scratch;
        if (value.isEmpty()) {
            qunsetenv(variable.constData());
        } else {
            const QString folder = scratch.path() + u'/' + value;
            QVERIFY(QDir().mkpath(folder));
            // The folder is made private to the user, so it would qualify by its permissions. If
            // the code did look at the variable, the folder would be taken and the comparison
            // below would fail.
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            qputenv(variable.constData(), QFile::encodeName(folder));
        }
        QCOMPARE(SharedState::Lock::directory(), before);
        const QString runUser = QStringLiteral("/run/user/%1").arg(::geteuid());
        QVERIFY(before == runUser
                || before == QStringLiteral("/tmp/lumavesper-%1").arg(::geteuid()));
    }

    // The rule itself, under other roots: the runtime folder only when only this user can reach
    // it, else the fallback, made private; no folder when neither qualifies.
    void lockFolder_data()
    {
        QTest::addColumn<QString>(
            "runtime"); // "missing", "private", "open" (0755), "link", "foreign"
        QTest::addColumn<QString>("fallback"); // "missing", "foreign"
        QTest::addColumn<QString>("expected"); // "runtime", "fallback", "none"
        QTest::newRow("private runtime folder") << "private"
                                                << "missing"
                                                << "runtime";
        QTest::newRow("no runtime folder") << "missing"
                                           << "missing"
                                           << "fallback";
        QTest::newRow("runtime folder open to others") << "open"
                                                       << "missing"
                                                       << "fallback";
        QTest::newRow("runtime folder a symlink") << "link"
                                                  << "missing"
                                                  << "fallback";
        QTest::newRow("runtime folder of another user") << "foreign"
                                                        << "missing"
                                                        << "fallback";
        QTest::newRow("fallback of another user") << "missing"
                                                  << "foreign"
                                                  << "none";
    }

    void lockFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QTemporaryDir scratch;
        const QString uid = QString::number(::geteuid());
        // The rule is given these two roots inside a temporary folder, so the real /run/user and
        // /tmp play no part. Only the parents are created here; a missing fallback has to be made
        // by the code under test.
        const QString runRoot = scratch.path() + "/run";
        const QString runtimeDir = runRoot + u'/' + uid;
        const QString fallbackPrefix = scratch.path() + "/tmp/lumavesper-";
        QVERIFY(QDir().mkpath(runRoot));
        QVERIFY(QDir().mkpath(scratch.path() + "/tmp"));
        if (runtime == "link") {
            // The link's target is a private folder of this user, so the link itself is the only
            // reason to turn it down.
            QVERIFY(QDir().mkpath(scratch.path() + "/elsewhere"));
            QVERIFY(QFile::setPermissions(scratch.path() + "/elsewhere",
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(scratch.path() + "/elsewhere", runtimeDir));
        } else if (runtime != "missing") {
            QVERIFY(QDir().mkpath(runtimeDir));
            // Sets the mode explicitly, because the one mkpath gives depends on the umask.
            QCOMPARE(
                ::chmod(QFile::encodeName(runtimeDir).constData(), runtime == "open" ? 0755 : 0700),
                0);
            // The mode stays 0700, so only the owner is wrong. Giving a folder to another user
            // needs the right to do so (CAP_CHOWN on Linux), so the "foreign" rows need a run that
            // has it.
            if (runtime == "foreign")
                QCOMPARE(::chown(QFile::encodeName(runtimeDir).constData(), ::geteuid() + 1,
                                 ::getegid()),
                         0);
        }
        if (fallback == "foreign") {
            QVERIFY(QDir().mkpath(fallbackPrefix + uid));
            QCOMPARE(::chmod(QFile::encodeName(fallbackPrefix + uid).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(fallbackPrefix + uid).constData(), ::geteuid() + 1,
                             ::getegid()),
                     0);
        }
        const QString folder = expected == "runtime" ? runtimeDir
            : expected == "fallback"                 ? fallbackPrefix + uid
                                                     : QString();
        // With "foreign" as the fallback the result must be an empty path: another user's folder
        // is refused, not used as a last resort.
        QCOMPARE(SharedState::Lock::directoryUnder(runRoot, fallbackPrefix), folder);
        if (folder.isEmpty())
            return;
        struct stat info {};
        // lstat does not follow links, so a symlink in place of the folder would fail the
        // directory check.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 077, 0u);
    }

    // Holders that take the lock straight back do not starve a waiter: it waits in the kernel's
    // queue instead of retrying in pauses that the others fill.
    void waiterIsNotStarved()
    {
        std::atomic<bool> stop = false;
        std::atomic<int> turns = 0;
        QList<QThread *> hogs;
        for (int i = 0; i < 4; ++i) {
            hogs << QThread::create([&] {
                while (!stop) {
                    // The lock lives until the end of the loop body, so it is held through the 2
                    // ms sleep and is free only for the moment before the next round takes it.
                    const SharedState::Lock lock;
                    if (lock.isHeld())
                        ++turns;
                    QThread::usleep(2000);
                }
            });
            hogs.last()->start();
        }
        // Waits until the four threads have had more than 100 turns between them, so the waits
        // below meet real contention.
        QTRY_VERIFY(turns > 100);
        int got = 0;
        for (int i = 0; i < 20; ++i) {
            // Must get the lock within the default timeout in all 20 rounds, against four threads
            // that keep asking for it.
            const SharedState::Lock lock(SharedState::Lock::defaultTimeoutMs);
            got += lock.isHeld() ? 1 : 0;
        }
        stop = true;
        for (QThread *t : std::as_const(hogs)) {
            QVERIFY(t->wait(10000));
            delete t;
        }
        QCOMPARE(got, 20);
    }

    // A waiter that gave up leaves nothing held: the lock is free again once the holder is done.
    void abandonedWaitReleases()
    {
        auto holder = std::make_unique<SharedState::Lock>();
        QVERIFY(holder->isHeld());
        // Each try gives up after 10 ms while the holder still has the lock, which leaves up to
        // five threads parked behind it.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!SharedState::Lock(10).isHeld());
        holder.reset();
        // Each parked waiter takes the lock in turn and drops it at once; on a loaded machine
        // that can take a while, but it ends.
        // Once taken it counts: a parked waiter may take the lock again right after.
        bool taken = false;
        // QTRY_VERIFY evaluates its expression again after it first succeeds. Keeping the success
        // in "taken" stops that second look from trying the lock again, which a parked waiter
        // might hold by then.
        QTRY_VERIFY_WITH_TIMEOUT(taken = taken || SharedState::Lock(0).isHeld(), 60000);
    }

    void acquireLater()
    {
        auto holder = std::make_unique<SharedState::Lock>();
        QFuture<std::shared_ptr<SharedState::Lock>> waiting =
            SharedState::Lock::acquireLater(30000);
        QFuture<std::shared_ptr<SharedState::Lock>> late = SharedState::Lock::acquireLater(10);
        late.waitForFinished();
        // A timeout still finishes the future with a Lock object, one that is not held, so callers
        // must check isHeld and not just wait for the end.
        QVERIFY(!late.result()->isHeld());
        QVERIFY(!waiting.isFinished());
        holder.reset();
        waiting.waitForFinished();
        QVERIFY(waiting.result()->isHeld());
        // The finished future keeps its Lock alive, and with it the lock, so a try without waiting
        // fails.
        QVERIFY(!SharedState::Lock(0).isHeld());
    }

    // A free lock is taken on the caller's thread, and each busy one costs one thread: the one
    // waiting in flock, which ends once the lock has come to it and gone.
    void oneThreadPerContendedWait()
    {
        // A waiter an earlier test left may not have reached flock yet, or may hold the lock for
        // the moment it takes to drop it: only once its thread has ended is the lock really free.
        QTRY_COMPARE_WITH_TIMEOUT(lockWaiters().size(), 0, 60000);
        {
            const QSet<QString> start = tasks();
            const QFuture<std::shared_ptr<SharedState::Lock>> free =
                SharedState::Lock::acquireLater(30000);
            // Checked right after the call with no waiting: a free lock has to be taken before
            // acquireLater returns.
            QVERIFY(free.isFinished());
            QVERIFY(free.result()->isHeld());
            QCOMPARE(tasks() - start, QSet<QString>());
        }
        auto holder = std::make_unique<SharedState::Lock>();
        QVERIFY(holder->isHeld());
        // The first busy wait also starts the process's one deadline thread.
        QVERIFY(!SharedState::Lock(10).isHeld());
        const QSet<QString> timedOut = lockWaiters();
        // The wait has timed out, but its thread is still blocked behind the holder, so one waiter
        // remains.
        QCOMPARE(timedOut.size(), 1);
        // Counted by thread id, so that a thread of an earlier test still ending changes nothing.
        const QSet<QString> before = tasks();
        QList<QFuture<std::shared_ptr<SharedState::Lock>>> waits;
        for (int i = 0; i < 3; ++i)
            waits << SharedState::Lock::acquireLater(30000);
        const QSet<QString> started = tasks() - before;
        QCOMPARE(started.size(), 3);
        QCOMPARE(lockWaiters(), started + timedOut);
        // Four are the three new waits and the one that timed out. Polled, because a thread that
        // has started may not have reached the system call yet.
        QTRY_COMPARE_WITH_TIMEOUT(threadsInFlock(), 4, 60000);
        for (const auto &wait : std::as_const(waits))
            QVERIFY(!wait.isFinished());
        // Drops the futures before the holder lets go. If they were kept, the first waiter to
        // succeed would hold the lock in its result and the others would stay blocked.
        waits.clear();
        holder.reset();
        // Each waiter takes the lock in turn; nobody keeps its result, so each lets go at once
        // and its thread ends.
        QTRY_COMPARE_WITH_TIMEOUT(lockWaiters().size(), 0, 60000);
        // Looks for the thread ids themselves, so a waiter that had merely changed its name would
        // still be noticed.
        QCOMPARE(tasks() & (started + timedOut), QSet<QString>());
        QVERIFY(SharedState::Lock(0).isHeld());
    }

private:
    static QSet<QString> tasks()
    {
        // Linux lists the threads of a process here, one folder per thread, named by its id.
        const QStringList ids =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return {ids.cbegin(), ids.cend()};
    }
    // This process's threads waiting for the lock (the lock names each one so).
    static QSet<QString> lockWaiters()
    {
        QSet<QString> waiters;
        for (const QString &task : tasks()) {
            QFile file(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            // The name is read with a line break at its end, hence the trimming. A thread that
            // ends after the listing has no file left to open and is skipped.
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "lock waiter")
                waiters.insert(task);
        }
        return waiters;
    }
    // Threads of this process blocked in flock(2) (its system call number on this machine).
    static int threadsInFlock()
    {
        int count = 0;
        for (const QString &task : tasks()) {
            QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
            // The first field is the number of the system call the thread is blocked in; for a
            // running thread it is the word "running", which matches no number.
            if (file.open(QIODevice::ReadOnly)
                && file.readAll().split(' ').value(0) == QByteArray::number(SYS_flock))
                ++count;
        }
        return count;
    }
};

QTEST_GUILESS_MAIN(TestSharedState)
#include "tst_sharedstate.moc"
