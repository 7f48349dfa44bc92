/*
 * Drives SettingsState over a real Session and checks what sign-out and account deletion do to the
 * sheet's state, the session and the stored record. One local service serves the whole class,
 * while the record is made fresh before each test. The order within a test matters: the sign-in
 * goes into the record first, then the Session is built and loaded() awaited, and then the state
 * gets the session. Where deletion must fail or be slow, a fault set on the account path decides
 * the answer.
 */
#include "app/service/api.h"
#include "app/session/session.h"
#include "app/ui/screens/settings/settingsstate.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// The Settings sheet's account actions against the local service.
class TestSettingsState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
    }
    void init()
    {
        UiTest::freshRecord();
        // The service outlives each test, and so would a fault: two of the deletion tests end with
        // theirs still set, which would otherwise answer the next test's requests.
        m_service->clearFaults();
    }

    void showsTheEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("address") << "hal@example.com";
        QTest::newRow("empty") << "";
    }
    void showsTheEmail()
    {
        QFETCH(QString, email);
        UiTest::signInRecord("token-1", email);
        Session session;
        LVTest::wait(session.loaded());
        SettingsState state;
        state.setSession(&session);
        QCOMPARE(state.email(), email);
        QVERIFY(state.footer().startsWith("Lumavesper "));
        QVERIFY(state.footer().endsWith(
            ". Not affiliated with TradingView. Nothing here is financial advice."));
    }

    void signOutClosesTheSheet()
    {
        UiTest::signInRecord("token-2", "ivy@example.com");
        Session session;
        LVTest::wait(session.loaded());
        SettingsState state;
        state.setSession(&session);
        QSignalSpy dismissed(&state, &SettingsState::dismissRequested);
        QSignalSpy email(&state, &SettingsState::emailChanged);
        state.signOut();
        // No event loop runs between signOut() and this check, so the sheet must ask to close at
        // once. The session's own sign-out may take longer and is polled for below.
        QCOMPARE(dismissed.count(), 1);
        QTRY_VERIFY(!session.signedIn());
        QCOMPARE(state.email(), QString());
        QVERIFY(email.count() > 0);
        QVERIFY(!SharedState::load().contains("account"));
    }

    void deleteSucceeds()
    {
        // Here the service itself has to accept the deletion, so the token comes from it instead
        // of being a made-up literal such as "token-3".
        const QString token = UiTest::tokenFor(*m_service, "jo@example.com");
        QVERIFY(!token.isEmpty());
        UiTest::signInRecord(token, "jo@example.com");
        Session session;
        LVTest::wait(session.loaded());
        SettingsState state;
        state.setSession(&session);
        QSignalSpy dismissed(&state, &SettingsState::dismissRequested);
        state.deleteAccount();
        QVERIFY(state.deleting());
        // A second press while in flight starts nothing.
        state.deleteAccount();
        QTRY_VERIFY(!state.deleting());
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!state.hasError());
        QVERIFY(!session.signedIn());
        QCOMPARE(m_service->lastRequest()->method, QString("DELETE"));
    }

    void deleteFailureKeepsTheAccount()
    {
        UiTest::signInRecord("token-3", "kim@example.com");
        Session session;
        LVTest::wait(session.loaded());
        SettingsState state;
        state.setSession(&session);
        LocalService::Fault fault;
        fault.status = 500;
        fault.body = R"({"error":"We couldn’t delete that right now."})";
        fault.method = "DELETE";
        m_service->setFault("/api/account/me", fault);
        QSignalSpy dismissed(&state, &SettingsState::dismissRequested);
        state.deleteAccount();
        QTRY_VERIFY(!state.deleting());
        QCOMPARE(state.error(), QString::fromUtf8("We couldn’t delete that right now."));
        QCOMPARE(dismissed.count(), 0);
        QVERIFY(session.signedIn());

        // The next attempt clears the message first.
        m_service->clearFaults();
        state.deleteAccount();
        QVERIFY(!state.hasError());
        // The outcome doesn't matter here, but the state and session are locals, so the request is
        // left to end before they are destroyed.
        QTRY_VERIFY(!state.deleting());
    }

    void deleteFinishesAfterTheSheetClosed()
    {
        UiTest::signInRecord("token-5", "max@example.com");
        Session session;
        LVTest::wait(session.loaded());
        // On the heap so that the test can destroy it in mid-request while the session lives on.
        auto *state = new SettingsState;
        state->setSession(&session);
        LocalService::Fault fault;
        fault.status = 200;
        fault.body = R"({"ok":true})";
        // Holds the answer back long enough for the state to be deleted first; the session alone
        // must then finish the removal.
        fault.delayMs = 300;
        fault.method = "DELETE";
        m_service->setFault("/api/account/me", fault);
        state->deleteAccount();
        QVERIFY(state->deleting());
        delete state; // "Done" while the request is in flight
        QTRY_VERIFY(!session.signedIn());
        QVERIFY(!SharedState::load().contains("account"));
    }

    void transportFailureMessage()
    {
        UiTest::signInRecord("token-4", "lee@example.com");
        Session session;
        LVTest::wait(session.loaded());
        SettingsState state;
        state.setSession(&session);
        LocalService::Fault fault;
        // No answer arrives at all, so there is no error text from the service to show and the
        // state falls back to the API's transport text.
        fault.drop = true;
        fault.method = "DELETE";
        m_service->setFault("/api/account/me", fault);
        state.deleteAccount();
        QTRY_VERIFY(!state.deleting());
        QCOMPARE(state.error(), API::text(API::kTransportText));
        QVERIFY(session.signedIn());
    }

private:
    std::unique_ptr<LocalService> m_service;
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSettingsState)
#include "tst_settingsstate.moc"
