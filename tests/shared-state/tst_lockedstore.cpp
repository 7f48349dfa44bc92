/*
 * Runs the shared-record code and the browser host against a Secret Service whose default
 * collection is locked. initTestCase saves one record, proves it readable, then locks the
 * collection; the test slots after it depend on that state and none of them unlocks. The counts
 * come from direct D-Bus calls, so they do not rely on the code under test.
 */
#include "platform/keychain/keychain.h"
#include "tests/support/nativemessage.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using StringMap = QMap<QString, QString>;

// A locked store is not an empty one: reads fail, and nothing is written over the stored record.
// Locking the store would disturb other tests, so this one runs in a private session.
class TestLockedStore : public QObject
{
    Q_OBJECT

private:
    static QDBusMessage secrets(const QString &method, const QVariantList &args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), method);
        call.setArguments(args);
        // Blocks for up to 10 seconds. A failure comes back as an error message, not an exception,
        // so callers check the reply type.
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }

    // (unlocked, locked) counts of items with the shared item's attributes; never unlocks.
    static std::pair<int, int> itemCounts()
    {
        const StringMap attributes{
            {QStringLiteral("service"), QString::fromLatin1(SharedState::service)},
            {QStringLiteral("account"), QString::fromLatin1(SharedState::accountName)}};
        const QDBusMessage reply =
            secrets(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
        // No expected pair holds -1, so a failed search fails the comparison instead of passing
        // for zero items.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {-1, -1};
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
        return {int(unlocked.size()), int(locked.size())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without this registration QtDBus cannot marshal the attribute map that SearchItems
        // takes.
        qDBusRegisterMetaType<StringMap>();
        // Only ever lock a throwaway keyring, never a real desktop's.
        QCOMPARE(qgetenv("LUMAVESPER_IN_SESSION"), QByteArray("1"));
        SharedState::setKeychain(nullptr);

        SharedState::Record record;
        SharedState::setAccount(record, SharedState::Account{QStringLiteral("tok"), QString()},
                                100);
        SharedState::save(record);
        // Proves the record readable before locking, so that later read failures can be put down
        // to the lock.
        QCOMPARE(SharedState::load().object(), record.object());
        QCOMPARE(itemCounts(), std::make_pair(1, 0));

        const QDBusMessage reply =
            secrets(QStringLiteral("Lock"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{
                        QDBusObjectPath("/org/freedesktop/secrets/aliases/default")})});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The move from (1, 0) to (0, 1) shows that the collection locked is the one holding the
        // item; the reply type alone would not. If this fails, Qt Test skips the test slots.
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }

    void keychainReportsLocked()
    {
        SecretServiceKeychain keychain;
        // The marker text shows that a refused read leaves the caller's buffer as it was.
        QByteArray data("untouched");
        QCOMPARE(keychain.copyMatching(SharedState::baseQuery(), &data),
                 KeychainStatus::InteractionNotAllowed);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(keychain.update(SharedState::baseQuery(), "{}"),
                 KeychainStatus::InteractionNotAllowed);
    }

    void loadFailsAndSaveIsSkipped()
    {
        SharedState::Record record = SharedState::load();
        QVERIFY(record.loadFailed());
        QVERIFY(record.object().isEmpty());
        QVERIFY(!SharedState::account());
        // Changes the record after the failed load, so save has something to write and must
        // decline because of the failed load alone.
        SharedState::setSeen(record, 1);
        SharedState::save(record);
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }

    // The host still answers, from what it has, and adds no second item beside the locked one.
    void hostAnswersWithoutOverwriting()
    {
        QProcess host;
        host.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                   {QStringLiteral("chrome-extension://test/")});
        QVERIFY(host.waitForStarted());
        const QByteArray message =
            "{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":1,\"account\":null}";
        host.write(nativeMessageFrame(message));
        // Ends the host's input, so that it can finish after this one message.
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(host.readAllStandardError(), QByteArray());
        const QByteArray out = host.readAllStandardOutput();
        QVERIFY(out.size() > 4);
        // Skips the four-byte length prefix of native messaging. The locked record was saved with
        // accountAt 100 and a token, so a reply with accountAt 1 and no account shows that the
        // answer came from the message.
        QCOMPARE(QJsonDocument::fromJson(out.mid(4)).object(),
                 QJsonDocument::fromJson(
                     "{\"type\":\"sync\",\"accountAt\":1,\"account\":null,\"pick\":null}")
                     .object());
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }
};

QTEST_GUILESS_MAIN(TestLockedStore)
#include "tst_lockedstore.moc"
