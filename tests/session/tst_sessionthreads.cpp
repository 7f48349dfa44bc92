/*
 * Drives Session operations, one per data row, against a store whose calls can be held, and checks
 * that none of those calls came from the thread running the event loop. Each row seeds the
 * in-memory store, lets set-up settle, zeroes the counters, closes the gate and starts its
 * operation. While the call is held the event loop must go on ticking; then the gate opens and the
 * row's outcome is checked. GuardedKeychain does the counting and holding, and a shared done flag
 * tells whether the operation finished. A LocalService stands in for the account service
 * throughout.
 */
#include "app/service/api.h"
#include "app/session/session.h"
#ifdef LVTEST_WITH_SCREENS
#include "app/ui/screens/home/homestate.h"
#include "app/ui/screens/shell/shellstate.h"
#endif
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"
#include "tests/support/localservice.h"
#include "tests/support/settle.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// A store that notes the thread of every call and, while closed, holds each call made off the
// GUI thread until released, as a slow or hung store would. A call on the GUI thread is
// counted and never held, so a fault fails the test instead of hanging it.
class GuardedKeychain final : public Keychain
{
public:
    explicit GuardedKeychain(QThread *gui)
        : m_gui(gui)
    {
    }

    // Public so that a test can seed records and script statuses directly, without being counted
    // or held at the gate.
    std::shared_ptr<MemoryKeychain> inner = std::make_shared<MemoryKeychain>();
    std::atomic<int> onGuiThread = 0;
    std::atomic<int> offGuiThread = 0;
    // Goes up only after the gate has let the call through, so a held unlock shows in offGuiThread
    // but not yet here.
    std::atomic<int> unlocks = 0;

    void close()
    {
        const std::lock_guard guard(m_mutex);
        m_open = false;
    }
    void release()
    {
        {
            // m_open changes only under the mutex: a waiter that has just seen it false is then
            // already waiting when the notify comes, and cannot miss it.
            const std::lock_guard guard(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    int copyMatching(const KeychainQuery &query, QByteArray *data) override
    {
        enter();
        return inner->copyMatching(query, data);
    }
    int update(const KeychainQuery &query, const QByteArray &data) override
    {
        enter();
        return inner->update(query, data);
    }
    int add(const KeychainQuery &query, const QByteArray &data,
            KeychainAccessibility accessibility) override
    {
        enter();
        return inner->add(query, data, accessibility);
    }
    int unlock(const KeychainQuery &query) override
    {
        enter();
        ++unlocks;
        return inner->unlock(query);
    }

private:
    // Every override passes through here before it touches the inner store.
    void enter()
    {
        if (QThread::currentThread() == m_gui) {
            ++onGuiThread;
            return;
        }
        // Counted before the wait, because the test takes a count above zero as the sign that a
        // call has arrived and is being held.
        ++offGuiThread;
        std::unique_lock lock(m_mutex);
        // Returns at once while the gate is open; the predicate also sends a spurious wake-up back
        // to waiting.
        m_opened.wait(lock, [this] { return m_open; });
    }

    QThread *m_gui;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = true;
};

QJsonObject accountJson(const QString &token, const QString &email)
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("email"), email}};
}

// Sets the flag whether the task succeeds or ends in API::Failure, so the flag means finished, not
// successful. Any other exception skips it, and the row then times out waiting. The flag is shared
// because the coroutine can outlive the test function that made it.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    try {
        co_await std::move(task);
    } catch (const API::Failure &) {
    }
    *done = true;
}

} // namespace

// No store call of the session runs on the GUI thread, whatever it does: each operation is
// driven while the store holds every call, and the GUI thread's event loop must keep running
// until the store is released.
class TestSessionThreads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> m_service;
    std::shared_ptr<GuardedKeychain> m_keychain;
    QString m_email;
    QString m_token;

    void storeRecord(const QJsonObject &object)
    {
        // Serialized before the clear, so a record that fails to serialize leaves the stored one
        // in place.
        const std::optional<QByteArray> bytes = SharedState::serialize(object);
        QVERIFY(bytes);
        m_keychain->inner->clear();
        m_keychain->inner->setItem({SharedState::baseQuery(), *bytes});
    }

    // Runs the GUI thread's event loop for a number of timer ticks; false if it stalls.
    static bool guiKeepsRunning()
    {
        // Declared before the timer, so it outlives the callback that refers to it.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        // Twenty ticks of 5 ms take about 100 ms on an idle machine; the 20 s limit leaves room
        // for a loaded one.
        return QTest::qWaitFor([&] { return ticks >= 20; }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Slots run on the thread that owns the event loop, so this is the thread that enter()
        // compares callers with.
        m_keychain = std::make_shared<GuardedKeychain>(QThread::currentThread());
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
        // Has to be set before the first API call below, which must reach the local service.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        qputenv("PATH", "/nonexistent"); // the chart page opens nowhere
        qputenv("LUMAVESPER_BROWSER", "true");
        SharedState::setKeychain(m_keychain);
        m_email = QStringLiteral("threads@example.com");
        LVTest::run(API::startEmail(m_email));
        m_token = LVTest::run(API::verifyEmail(m_email, m_service->lastCode(m_email))).token;
        QVERIFY(!m_token.isEmpty());
    }

    void cleanup() { m_keychain->release(); } // a failed row leaves no call held
    void cleanupTestCase() { SharedState::setKeychain(nullptr); }

    void noStoreCallOnTheGuiThread_data()
    {
        // The row name is also the value the test compares against, so a renamed row needs the
        // same change in every comparison; otherwise no branch starts an operation.
        QTest::addColumn<QString>("operation");
        for (const char *operation :
             {"start-up read", "start from an earlier read", "reload", "sign-in", "sign-out",
              "pick", "delete account", "refresh that writes", "unlock", "locked store at start"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
#ifdef LVTEST_WITH_SCREENS
        QTest::newRow("activation") << QStringLiteral("activation");
        QTest::newRow("Home refresh") << QStringLiteral("Home refresh");
#endif
    }

    void noStoreCallOnTheGuiThread()
    {
        QFETCH(QString, operation);
        // Deletion uses up an account, so this row signs in one of its own and leaves m_token
        // usable for the rows after it.
        const bool deleting = operation == u"delete account";
        QString token = m_token;
        if (deleting) {
            const QString doomed = QStringLiteral("doomed.threads@example.com");
            LVTest::run(API::startEmail(doomed));
            token = LVTest::run(API::verifyEmail(doomed, m_service->lastCode(doomed))).token;
        }
        // Signed in, with an e-mail the service will correct.
        storeRecord(
            {{QStringLiteral("account"), accountJson(token, QStringLiteral("stale@example.com"))},
             {QStringLiteral("accountAt"), 1000.0}});
        if (operation == u"sign-in")
            storeRecord({});
        if (operation == u"locked store at start")
            m_keychain->inner->scriptStatuses({KeychainStatus::InteractionNotAllowed});

        // For these rows, building the session is the operation itself, so it waits until the gate
        // is closed. The others need a loaded session first, while the store still answers.
        const bool atStart = operation == u"start-up read"
            || operation == u"start from an earlier read" || operation == u"locked store at start";
        std::unique_ptr<Session> session;
        if (!atStart) {
            session = std::make_unique<Session>();
            LVTest::wait(session->loaded());
            // An unlock still under way would spoil the count of exactly one expected later.
            QTRY_VERIFY(!session->unlockingStore());
        }
#ifdef LVTEST_WITH_SCREENS
        // Declared after the session, so both are destroyed before the object they were pointed
        // at.
        ShellState shell;
        HomeState home;
        if (session) {
            shell.setSession(session.get());
            shell.applicationStateChanged(Qt::ApplicationInactive);
            home.setSession(session.get());
        }
#endif
        QTest::qWait(50); // anything the set-up started has reached the store
        // Reset only after set-up has settled: a leftover count would satisfy the check for a held
        // call before the operation had made one.
        m_keychain->onGuiThread = 0;
        m_keychain->offGuiThread = 0;
        m_keychain->unlocks = 0;
        m_keychain->close();

        // Shared with the callbacks, which may still run after a failed check has returned from
        // this function.
        auto done = std::make_shared<bool>(false);
        QString code;
        if (operation == u"sign-in") {
            LVTest::run(API::startEmail(m_email));
            code = m_service->lastCode(m_email);
        }
        if (operation == u"start-up read" || operation == u"locked store at start") {
            session = std::make_unique<Session>();
            (void)session->loaded().then([done] { *done = true; });
        } else if (operation == u"start from an earlier read") {
            // The record passed in is empty while the store holds an account, so being signed in
            // at the end can only come from the second read.
            session = std::make_unique<Session>(SharedState::Record());
            QTRY_VERIFY(m_keychain->offGuiThread > 0);
            *done = true; // its second read is held: the test checks the loop runs meanwhile
        } else if (operation == u"reload") {
            auto run = markDone(session->reload(), done);
#ifdef LVTEST_WITH_SCREENS
        } else if (operation == u"activation") {
            shell.applicationStateChanged(Qt::ApplicationActive);
            *done = true;
        } else if (operation == u"Home refresh") {
            home.refresh();
            *done = true;
#endif
        } else if (operation == u"sign-in") {
            auto run = markDone(session->signIn(m_email, code), done);
        } else if (operation == u"sign-out") {
            (void)session->signOut().then([done](bool) { *done = true; });
        } else if (operation == u"pick") {
            (void)session->sendPick(QStringLiteral("scene"), QStringLiteral("aurora"))
                .then([done](bool) { *done = true; });
        } else if (operation == u"delete account") {
            auto run = markDone(session->deleteAccount(), done);
        } else if (operation == u"refresh that writes") {
            auto run = markDone(session->refreshAccount(), done);
        } else if (operation == u"unlock") {
            // Nothing is awaited here; completion is followed through unlockingStore() and the
            // unlock count.
            session->unlockStore();
            *done = true;
        }

        // The store was reached, from another thread, and holds the call; the window's thread
        // goes on meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(m_keychain->offGuiThread > 0, 20000);
        QVERIFY(guiKeepsRunning());
        // The rows left out set the flag themselves, so it says nothing about their store call.
        // For those listed, the ticks just counted gave a premature finish time to show.
        const bool heldUntilReleased = operation == u"start-up read" || operation == u"reload"
            || operation == u"sign-in" || operation == u"sign-out" || operation == u"pick"
            || operation == u"delete account" || operation == u"refresh that writes"
            || operation == u"locked store at start";
        if (heldUntilReleased)
            QVERIFY(!*done);
        m_keychain->release();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!session->unlockingStore(), 20000);
        QTest::qWait(100); // what the operation went on to do (a reload, a refresh) is done too
        // Covers everything since the reset, including calls made after the release.
        QCOMPARE(m_keychain->onGuiThread.load(), 0);

        // And it did its work.
        if (operation == u"sign-in" || operation == u"refresh that writes")
            QTRY_COMPARE(session->email(), m_email);
        if (operation == u"sign-out" || operation == u"delete account")
            QVERIFY(!session->signedIn());
        if (operation == u"pick")
            QVERIFY(session->isPendingPick(QStringLiteral("scene"), QStringLiteral("aurora")));
        if (operation == u"unlock" || operation == u"locked store at start")
            QCOMPARE(m_keychain->unlocks.load(), 1);
        if (operation == u"start-up read" || operation == u"start from an earlier read")
            QTRY_VERIFY(session->signedIn());
    }
};

// No GUI application is created, so the GUI thread here is simply the main thread with its event
// loop.
QTEST_GUILESS_MAIN(TestSessionThreads)
#include "tst_sessionthreads.moc"
