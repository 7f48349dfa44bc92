#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using Op = MemoryKeychain::Operation;

namespace {

// Calls as a short text: U, A or C (update, add, copy), then + with the access group or - without.
QString describe(const QList<MemoryKeychain::Call> &calls)
{
    QStringList parts;
    for (const auto &call : calls) {
        const QChar op = call.operation == Op::Update ? u'U' : call.operation == Op::Add ? u'A' : u'C';
        parts << QString(op) + (call.query.accessGroup ? u'+' : u'-');
    }
    return parts.join(u' ');
}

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

// Points XDG_RUNTIME_DIR at a fresh folder for one test and restores it afterwards.
class RuntimeDirectory
{
public:
    RuntimeDirectory() : m_saved(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit()); }
    ~RuntimeDirectory() { qputenv("XDG_RUNTIME_DIR", m_saved); }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QByteArray m_saved;
    QTemporaryDir m_dir;
};

} // namespace

class TestSharedState : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain;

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
        const KeychainQuery q = SharedState::baseQuery();
        QCOMPARE(q.service, QStringLiteral("com.lumavesper.shared"));
        QCOMPARE(q.account, QStringLiteral("state"));
        QCOMPARE(q.accessGroup, QStringLiteral("K4TQ8NJ2HR.com.lumavesper.shared"));
        QVERIFY(q.dataProtection);
    }

    void load_data()
    {
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QByteArray>("stored");  // empty: no item
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("failed");

        const QByteArray object = "{\"a\":1,\"other\":{\"x\":[true]}}";
        QTest::newRow("no item") << QList<int>{} << QByteArray() << "C+" << QByteArray("{}") << false;
        QTest::newRow("stored object") << QList<int>{} << object << "C+" << object << false;
        QTest::newRow("group refused, found without") << QList<int>{-34018} << object << "C+ C-" << object << false;
        QTest::newRow("group refused, no item") << QList<int>{-34018} << QByteArray() << "C+ C-" << QByteArray("{}") << false;
        QTest::newRow("group refused twice") << QList<int>{-34018, -34018} << object << "C+ C-" << QByteArray("{}") << true;
        QTest::newRow("group refused, then locked") << QList<int>{-34018, -25308} << object << "C+ C-" << QByteArray("{}") << true;
        QTest::newRow("locked") << QList<int>{-25308} << object << "C+" << QByteArray("{}") << true;
        QTest::newRow("no store") << QList<int>{-25291} << QByteArray() << "C+" << QByteArray("{}") << true;
        QTest::newRow("not JSON") << QList<int>{} << QByteArray("{oops") << "C+" << QByteArray("{}") << false;
        QTest::newRow("array") << QList<int>{} << QByteArray("[1,2]") << "C+" << QByteArray("{}") << false;
        QTest::newRow("string") << QList<int>{} << QByteArray("\"text\"") << "C+" << QByteArray("{}") << false;
        QTest::newRow("empty data") << QList<int>{} << QByteArray(" ") << "C+" << QByteArray("{}") << false;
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
        QVERIFY(m_keychain->pendingStatuses().isEmpty());
    }

    void save_data()
    {
        QTest::addColumn<bool>("itemExists");
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("storedAs");  // "+" with the group, "-" without, "" no change

        QTest::newRow("update") << true << QList<int>{} << "U+" << "+";
        QTest::newRow("no item: add") << false << QList<int>{} << "U+ A+" << "+";
        QTest::newRow("update fails otherwise: stop") << true << QList<int>{-61} << "U+" << "";
        QTest::newRow("group refused, retried update") << true << QList<int>{-34018} << "U+ U-" << "+";
        QTest::newRow("group refused, no item: add without") << false << QList<int>{-34018} << "U+ U- A-" << "-";
        QTest::newRow("group refused, retry fails: stop") << true << QList<int>{-34018, -61} << "U+ U-" << "";
        QTest::newRow("add refuses group: add without") << false << QList<int>{0, -34018} << "U+ A+ A-" << "-";
        QTest::newRow("add refuses group twice") << false << QList<int>{0, -34018, -34018} << "U+ A+ A-" << "";
        QTest::newRow("add fails otherwise: stop") << false << QList<int>{0, -61} << "U+ A+" << "";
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

        SharedState::Record record(json("{\"after\":2.5}"));
        SharedState::save(record);
        QCOMPARE(describe(m_keychain->calls()), calls);
        QVERIFY(m_keychain->pendingStatuses().isEmpty());

        const auto items = m_keychain->items();
        if (storedAs.isEmpty()) {
            QCOMPARE(items.size(), itemExists ? 1 : 0);
            if (itemExists)
                QCOMPARE(items.constFirst().data, before);
            return;
        }
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.constFirst().data, QByteArray("{\"after\":2.5}"));
        QCOMPARE(items.constFirst().query.accessGroup.has_value(), storedAs == u"+");
        if (!itemExists) {
            QCOMPARE(items.constFirst().accessibility, KeychainAccessibility::AfterFirstUnlock);
            QVERIFY(items.constFirst().query.dataProtection);
        }
    }

    void firstSaveCreatesTheItem()
    {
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
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        SharedState::Record record = SharedState::load();
        QVERIFY(record.loadFailed());
        record.insert(QStringLiteral("extSeenAt"), 10.0);
        const SharedState::Record copy = record;
        m_keychain->clearCalls();
        SharedState::save(copy);
        QVERIFY(m_keychain->calls().isEmpty());
        QCOMPARE(m_keychain->items().constFirst().data, stored);
    }

    void notAnObjectIsReplaced()
    {
        store("[\"old\"]");
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        record.insert(QStringLiteral("k"), 1);
        SharedState::save(record);
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"k\":1}"));
    }

    void unrepresentableWritesNothing_data()
    {
        QTest::addColumn<QJsonValue>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << QJsonValue(nan);
        QTest::newRow("infinity in an object") << QJsonValue(QJsonObject{{"at", inf}});
        QTest::newRow("-infinity in an array") << QJsonValue(QJsonArray{1, QJsonArray{-inf}});
    }

    void unrepresentableWritesNothing()
    {
        QFETCH(QJsonValue, value);
        store("{\"keep\":true}");
        SharedState::Record record = SharedState::load();
        record.insert(QStringLiteral("bad"), value);
        QVERIFY(!SharedState::serialize(record.object()));
        m_keychain->clearCalls();
        SharedState::save(record);
        QVERIFY(m_keychain->calls().isEmpty());
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"keep\":true}"));
    }

    void roundTripKeepsUnknownKeysAndFractions()
    {
        const QByteArray stored = "{\"future\":{\"n\":[1,\"two\",null]},\"pick\":{\"at\":1700000000000.25,"
                                  "\"source\":{\"id\":\"x\",\"kind\":\"scene\"}}}";
        store(stored);
        SharedState::Record record = SharedState::load();
        SharedState::setAccount(record, SharedState::Account{QStringLiteral("tok"), QString()}, 1700000000123.5);
        SharedState::save(record);
        const QJsonObject saved = QJsonDocument::fromJson(m_keychain->items().constFirst().data).object();
        QCOMPARE(saved.value("future"), json(stored).value("future"));
        QCOMPARE(saved.value("pick"), json(stored).value("pick"));
        QCOMPARE(saved.value("accountAt").toDouble(), 1700000000123.5);
    }

    void modifyIsOneWriterStep()
    {
        store("{\"other\":1}");
        const SharedState::Record saved = SharedState::modify([](SharedState::Record &record) {
            QVERIFY(!record.loadFailed());
            record.insert(QStringLiteral("mine"), 2);
        });
        QCOMPARE(saved.object(), json("{\"other\":1,\"mine\":2}"));
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+ U+"));
        QCOMPARE(m_keychain->items().constFirst().data, QByteArray("{\"mine\":2,\"other\":1}"));

        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        m_keychain->clearCalls();
        const SharedState::Record skipped = SharedState::modify([](SharedState::Record &record) {
            record.insert(QStringLiteral("mine"), 3);
        });
        QVERIFY(skipped.loadFailed());
        QCOMPARE(describe(m_keychain->calls()), QStringLiteral("C+"));
    }

    void setAccount()
    {
        SharedState::Record record(json("{\"account\":{\"token\":\"old\",\"email\":\"o\",\"extra\":1},\"accountAt\":3}"));
        SharedState::setAccount(record, SharedState::Account{QStringLiteral("t"), QStringLiteral("e@x")}, 42.5);
        QCOMPARE(record.value("account").toObject(), json("{\"token\":\"t\",\"email\":\"e@x\"}"));
        QCOMPARE(record.value("accountAt").toDouble(), 42.5);
        SharedState::setAccount(record, std::nullopt, 43);
        QVERIFY(!record.contains("account"));
        QCOMPARE(record.value("accountAt").toDouble(), 43.0);
    }

    void setPick()
    {
        SharedState::Record record(json("{\"pick\":{\"source\":{\"kind\":\"workshop\",\"id\":\"1\"},\"at\":1,\"old\":true}}"));
        const double before = SharedState::nowMs();
        SharedState::setPick(record, QStringLiteral("scene"), QStringLiteral("aurora"));
        const QJsonObject pick = record.value("pick").toObject();
        QCOMPARE(pick.value("source").toObject(), json("{\"kind\":\"scene\",\"id\":\"aurora\"}"));
        QCOMPARE(pick.keys(), (QStringList{"at", "source"}));
        QVERIFY(pick.value("at").toDouble() >= before);
        SharedState::setPick(record, QStringLiteral("workshop"), QStringLiteral("9"), 77.0);
        QCOMPARE(record.value("pick").toObject().value("at").toDouble(), 77.0);
    }

    void account_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email");
        QTest::newRow("none") << QByteArray("{}") << false << "" << "";
        QTest::newRow("full") << QByteArray("{\"account\":{\"token\":\"t\",\"email\":\"a@b\"}}") << true << "t" << "a@b";
        QTest::newRow("empty email") << QByteArray("{\"account\":{\"token\":\"t\",\"email\":\"\"}}") << true << "t" << "";
        QTest::newRow("empty token") << QByteArray("{\"account\":{\"token\":\"\",\"email\":\"a@b\"}}") << false << "" << "";
        QTest::newRow("no email member") << QByteArray("{\"account\":{\"token\":\"t\"}}") << false << "" << "";
        QTest::newRow("numeric token") << QByteArray("{\"account\":{\"token\":5,\"email\":\"\"}}") << false << "" << "";
        QTest::newRow("not an object") << QByteArray("{\"account\":\"t\"}") << false << "" << "";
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
        QCOMPARE(SharedState::account(), result);
    }

    void pendingPick_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("pending");  // "kind/id" or empty for none
        const QByteArray pick = "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"X\"},\"at\":1}";
        QTest::newRow("no pick") << QByteArray("{}") << "";
        QTest::newRow("pick, no source") << "{" + pick + "}" << "scene/X";
        QTest::newRow("shown, with extra members") << "{" + pick + ",\"extSource\":{\"kind\":\"scene\",\"id\":\"X\",\"v\":2}}" << "";
        QTest::newRow("other kind") << "{" + pick + ",\"extSource\":{\"kind\":\"workshop\",\"id\":\"X\"}}" << "scene/X";
        QTest::newRow("other id") << "{" + pick + ",\"extSource\":{\"kind\":\"scene\",\"id\":\"Y\"}}" << "scene/X";
        QTest::newRow("source without id") << "{" + pick + ",\"extSource\":{\"kind\":\"scene\"}}" << "scene/X";
        QTest::newRow("source not an object") << "{" + pick + ",\"extSource\":\"scene\"}" << "scene/X";
        QTest::newRow("pick without source") << QByteArray("{\"pick\":{\"at\":1}}") << "";
        QTest::newRow("pick id not a string") << QByteArray("{\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":3}}}") << "";
    }

    void pendingPick()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, pending);
        const auto result = SharedState::pendingPick(SharedState::Record(json(record)));
        QCOMPARE(result ? result->kind + u'/' + result->id : QString(), pending);
        store(record);
        QCOMPARE(SharedState::pendingPick(), result);
    }

    void extSource_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("source");
        QTest::newRow("none") << QByteArray("{}") << "";
        QTest::newRow("with extras") << QByteArray("{\"extSource\":{\"kind\":\"workshop\",\"id\":\"7\",\"t\":1}}") << "workshop/7";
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
        QTest::addColumn<qint64>("ms");  // -1: none
        QTest::newRow("absent") << QByteArray("{}") << qint64(-1);
        QTest::newRow("zero") << QByteArray("{\"extSeenAt\":0}") << qint64(-1);
        QTest::newRow("negative") << QByteArray("{\"extSeenAt\":-5}") << qint64(-1);
        QTest::newRow("string") << QByteArray("{\"extSeenAt\":\"1500\"}") << qint64(-1);
        QTest::newRow("1500") << QByteArray("{\"extSeenAt\":1500}") << qint64(1500);
        QTest::newRow("fraction") << QByteArray("{\"extSeenAt\":1700000000000.75}") << qint64(1700000000000);
        QTest::newRow("beyond any date") << QByteArray("{\"extSeenAt\":1e300}") << qint64(-1);
    }

    void timestamp()
    {
        QFETCH(QByteArray, record);
        QFETCH(qint64, ms);
        const auto result = SharedState::timestamp(SharedState::Record(json(record)), QStringLiteral("extSeenAt"));
        QCOMPARE(result.has_value(), ms >= 0);
        if (result) {
            QCOMPARE(result->toMSecsSinceEpoch(), ms);
            QCOMPARE(result->timeSpec(), Qt::UTC);
        }
        store(record);
        QCOMPARE(SharedState::timestamp(QStringLiteral("extSeenAt")), result);
    }

    void lockExcludesAndTimesOut()
    {
        const RuntimeDirectory runtime;
        {
            SharedState::Lock first;
            QVERIFY(first.isHeld());
            QCOMPARE(SharedState::Lock::path(), runtime.path() + "/lumavesper-shared.lock");
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(SharedState::Lock::path()).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
            // A second holder gives up instead of hanging.
            SharedState::Lock second(50);
            QVERIFY(!second.isHeld());
        }
        SharedState::Lock again(50);
        QVERIFY(again.isHeld());
    }

    // Threads each holding their own lock take turns, so none of their keys is lost.
    void concurrentThreadsLoseNothing()
    {
        const RuntimeDirectory runtime;
        SharedState::setKeychain(std::make_shared<SlowKeychain>());
        constexpr int writers = 12;
        constexpr int rounds = 4;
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

    void lockWithoutRuntimeDirectory()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        SharedState::Lock lock;
        QVERIFY(!lock.isHeld());
        QVERIFY(SharedState::Lock::path().isEmpty());
        qputenv("XDG_RUNTIME_DIR", saved);
    }
};

QTEST_GUILESS_MAIN(TestSharedState)
#include "tst_sharedstate.moc"
