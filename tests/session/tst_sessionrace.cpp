#include "app/session/session.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessiontestsupport.h"
#include "tests/session/sessionwait.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <QCoro/QCoroTask>

using SharedState::Account;

namespace {

QJsonObject stored()
{
    return SharedState::load().object();
}

// A writer in another process that holds the record's lock mid-modify until released.
class Holder
{
public:
    explicit Holder(const QString &key) { m_process.start(QStringLiteral(RECORDHOLDER), {key}); }
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    [[nodiscard]] bool waitUntilHeld()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000))
                return false;
        }
        return m_process.readLine() == "held\n";
    }
    // Lets it save what it loaded before and exit.
    [[nodiscard]] bool release()
    {
        m_process.write("go\n");
        return m_process.waitForFinished(20000) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

} // namespace

// The app's writes against a slower writer that holds the lock mid-modify, on the real Secret
// Service: nothing is written without the lock, so a sign-out stands, and a write that cannot
// land in time is reported.
class TestSessionRace : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    const QJsonObject m_signedIn =
        QJsonDocument::fromJson(
            "{\"account\":{\"token\":\"tok\",\"email\":\"a@example.com\"},\"accountAt\":100}")
            .object();

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A pick opens the chart page: with no browser, through a default handler that only
        // records.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        qunsetenv("LUMAVESPER_BROWSER");
        QVERIFY(SessionTestSupport::writeRecorder(m_dir.path() + QStringLiteral("/xdg-open"),
                                                  m_dir.path() + QStringLiteral("/opened")));
    }

    void init()
    {
        QCOMPARE(SharedState::save(SharedState::Record(m_signedIn)), KeychainStatus::Success);
    }

    // The app signs out while the holder has the signed-in record loaded: the holder's save
    // comes first, the sign-out after it, so the token never returns.
    void signOutStands()
    {
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(session.account());
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        Holder holder(QStringLiteral("holder"));
        QVERIFY(holder.waitUntilHeld());
        const double before = SharedState::nowMs();
        session.signOut();
        QVERIFY(session.account()); // not written yet: waiting for the lock
        QCOMPARE(stored(), m_signedIn);
        QVERIFY(holder.release());
        QTRY_VERIFY_WITH_TIMEOUT(!session.account(), 20000);
        const QJsonObject after = stored();
        QVERIFY(!after.contains(u"account"));
        QVERIFY(after.value(u"accountAt").toDouble() >= before);
        QCOMPARE(after.value(u"holder").toInt(), 1);
        QCOMPARE(failed.count(), 0);
    }

    // The GUI thread never waits for the lock, not even on a write's first try: a holder that
    // lets go a moment later finds the write queued, not done.
    void noLockWaitOnTheGuiThread()
    {
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(session.account());
        std::atomic<bool> held = false;
        std::atomic<bool> calling = false;
        // Lets go shortly after the write started: a GUI thread that waited would get the lock.
        std::thread holder([&] {
            const SharedState::Lock lock;
            held = lock.isHeld();
            while (!calling)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        const auto join = qScopeGuard([&] {
            calling = true;
            holder.join();
        });
        QTRY_VERIFY(held);
        calling = true;
        session.signOut();
        // Landed only through the event loop, once the lock is free.
        QVERIFY(session.account());
        QCOMPARE(stored(), m_signedIn);
        QTRY_VERIFY_WITH_TIMEOUT(!session.account(), 20000);
        QVERIFY(!stored().contains(u"account"));
    }

    // Writes queued behind the holder land in the order they were made.
    void queuedWritesLandInOrder()
    {
        Session session;
        LVTest::wait(session.loaded());
        Holder holder(QStringLiteral("holder"));
        QVERIFY(holder.waitUntilHeld());
        QSignalSpy picked(&session, &Session::pendingPickChanged);
        session.sendPick(QStringLiteral("scene"), QStringLiteral("A"));
        session.signOut();
        session.sendPick(QStringLiteral("workshop"), QStringLiteral("B"));
        QVERIFY(holder.release());
        QTRY_VERIFY_WITH_TIMEOUT(!session.account(), 20000);
        QTRY_COMPARE(session.pendingPick(),
                     (SharedState::SkinRef{QStringLiteral("workshop"), QStringLiteral("B")}));
        const QJsonObject after = stored();
        QVERIFY(!after.contains(u"account"));
        QCOMPARE(after.value(u"holder").toInt(), 1);
        QCOMPARE(
            after.value(u"pick").toObject().value(u"source").toObject().value(u"id").toString(),
            QStringLiteral("B"));
    }

    // The lock stays out of reach past the retry budget: the writes are reported, and the record
    // holds none of them.
    void writesGivenUpAreReported()
    {
        Session session;
        LVTest::wait(session.loaded());
        session.setWriteRetryBudget(800);
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        Holder holder(QStringLiteral("holder"));
        QVERIFY(holder.waitUntilHeld());
        session.signOut();
        session.sendPick(QStringLiteral("scene"), QStringLiteral("C"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 20000);
        QCOMPARE(failed.at(0).at(0).value<Session::RecordWrite>(), Session::RecordWrite::SignOut);
        QCOMPARE(failed.at(1).at(0).value<Session::RecordWrite>(), Session::RecordWrite::SendPick);
        QVERIFY(holder.release());
        QJsonObject expected = m_signedIn;
        expected.insert(QStringLiteral("holder"), 1);
        QCOMPARE(stored(), expected);
        QCoro::waitFor(session.reload());
        QCOMPARE(session.account(),
                 (Account{QStringLiteral("tok"), QStringLiteral("a@example.com")}));
    }
};

QTEST_GUILESS_MAIN(TestSessionRace)
#include "tst_sessionrace.moc"
