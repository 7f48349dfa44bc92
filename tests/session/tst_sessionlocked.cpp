#include "app/session/session.h"
#include "tests/support/nativemessage.h"
#include "tests/support/busywindow.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <QCoro/QCoroTask>

using StringMap = QMap<QString, QString>;

namespace {

// The keyring of this test's session was started to use this prompter (see CMakeLists.txt); no
// bus service file starts it, so once it is gone a prompt fails instead of showing a real one.
const QString prompterName = QStringLiteral("com.lumavesper.TestPrompter");

// Stands in for the desktop's prompter: takes every prompt the keyring opens and never answers
// it, as a user who walked away would. Releasing its bus name closes the prompt: dismissed.
class SilentPrompter final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("BeginPrompting"))
            ++prompts;
        if (message.type() == QDBusMessage::MethodCallMessage)
            connection.send(message.createReply());
        return true;
    }
    std::atomic<int> prompts = 0;
};

QDBusMessage secrets(const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// (unlocked, locked) counts of items with the shared item's attributes; never unlocks.
std::pair<int, int> itemCounts()
{
    const StringMap attributes{
        {QStringLiteral("service"), QString::fromLatin1(SharedState::service)},
        {QStringLiteral("account"), QString::fromLatin1(SharedState::accountName)}};
    const QDBusMessage reply =
        secrets(QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {-1, -1};
    return {int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()),
            int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size())};
}

} // namespace

// The keyring is locked and the desktop's prompter never answers: the host replies without
// prompting, and the app keeps drawing while it asks to unlock, signed out, overwriting nothing.
class TestSessionLocked : public QObject
{
    Q_OBJECT

private:
    SilentPrompter m_prompter;
    QByteArray m_stored;

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<StringMap>();
        // Only ever lock a throwaway keyring, never a real desktop's.
        QCOMPARE(qgetenv("LUMAVESPER_IN_SESSION"), QByteArray("1"));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"),
                                          &m_prompter, QDBusConnection::SubPath));
        QVERIFY(bus.registerService(prompterName));

        SharedState::Record record(
            QJsonDocument::fromJson(
                "{\"account\":{\"token\":\"tok\",\"email\":\"a@example.com\"},\"accountAt\":100,"
                "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"S\"},\"at\":5}}")
                .object());
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        m_stored = *SharedState::serialize(record.object());
        QCOMPARE(itemCounts(), std::make_pair(1, 0));
        const QDBusMessage reply =
            secrets(QStringLiteral("Lock"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{
                        QDBusObjectPath("/org/freedesktop/secrets/aliases/default")})});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }

    // The host reads the store as locked and answers; it never opens a prompt.
    void hostRepliesWithoutPrompting()
    {
        QProcess host;
        host.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                   {QStringLiteral("chrome-extension://test/")});
        QVERIFY(host.waitForStarted());
        const QByteArray message =
            "{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":1,\"account\":null}";
        host.write(nativeMessageFrame(message));
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(20000));
        QCOMPARE(host.exitCode(), 0);
        const QByteArray out = host.readAllStandardOutput();
        QCOMPARE(QJsonDocument::fromJson(out.mid(4)).object(),
                 QJsonDocument::fromJson(
                     "{\"type\":\"sync\",\"accountAt\":1,\"account\":null,\"pick\":null}")
                     .object());
        QCOMPARE(m_prompter.prompts.load(), 0);
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }

    // The app asks to unlock; while the prompt is up its window keeps drawing, it shows no
    // account, and writes are reported failed instead of overwriting the locked record.
    void appKeepsDrawingWhileThePromptIsUp()
    {
        BusyWindow window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto session = std::make_unique<Session>();

        LVTest::wait(session->loaded());
        QVERIFY(session->storeLocked());
        QVERIFY(session->unlockingStore());
        QVERIFY(!session->account());
        QTRY_COMPARE(m_prompter.prompts.load(), 1);

        const int framesBefore = window.frames;
        QTRY_VERIFY(window.frames > framesBefore + 30);
        QVERIFY(session->unlockingStore());

        QSignalSpy failed(session.get(), &Session::recordWriteFailed);
        LVTest::wait(session->sendPick(QStringLiteral("scene"), QStringLiteral("T")));
        LVTest::wait(session->signOut());
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.at(0).at(0).value<Session::RecordWrite>(), Session::RecordWrite::SendPick);
        QCOMPARE(failed.at(1).at(0).value<Session::RecordWrite>(), Session::RecordWrite::SignOut);
        QCOMPARE(itemCounts(), std::make_pair(0, 1));

        // Going away with the prompt still up does not wait for it.
        session.reset();
        QCOMPARE(itemCounts(), std::make_pair(0, 1));
    }

    // A dismissed prompt (here: the prompter goes away) leaves the app signed out and the
    // record as it was.
    void dismissedPromptLeavesTheRecord()
    {
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy unlocking(&session, &Session::unlockingStoreChanged);
        QVERIFY(session.unlockingStore());
        QVERIFY(QDBusConnection::sessionBus().unregisterService(prompterName));
        QTRY_VERIFY_WITH_TIMEOUT(!session.unlockingStore(), 20000);
        QVERIFY(unlocking.count() >= 1);
        QVERIFY(session.storeLocked());
        QVERIFY(!session.account());
        QCOMPARE(itemCounts(), std::make_pair(0, 1));

        // Unlocked by the user elsewhere: the record is there as it was.
        const QDBusMessage unlock =
            secrets(QStringLiteral("Unlock"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{
                        QDBusObjectPath("/org/freedesktop/secrets/aliases/default")})});
        QCOMPARE(unlock.type(), QDBusMessage::ReplyMessage);
    }
};

QTEST_MAIN(TestSessionLocked)
#include "tst_sessionlocked.moc"
