/*
 * Walks SignInState from the e-mail step to the code step and on to a signed-in Session, with a
 * local service issuing and checking the codes. sendCode() moves to the code step once the service
 * has answered and starts the resend countdown; editCode() filters what was typed and starts
 * verification by itself when six digits are there. Both set busy() at once and finish later, so
 * tests check busy() directly and poll for the result. Codes are read back from the service by
 * address.
 */
#include "app/session/session.h"
#include "app/ui/screens/signin/signinstate.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// The sign-in steps against the local service: address check, code request, countdown, code
// filtering and verification.
class TestSignInState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
    }
    // The record is reset but the service is not, so each test that requests a code uses an
    // address of its own, and a test that sets a fault clears it itself.
    void init() { UiTest::freshRecord(); }

    void emailLooksValid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ana@example.com" << true;
        // Outer spaces are ignored, while a space inside the address, as in two of the rows below,
        // makes it invalid.
        QTest::newRow("surrounding spaces") << "  ana@example.com " << true;
        QTest::newRow("no dot after at") << "ana@example" << false;
        QTest::newRow("no at") << "ana.example.com" << false;
        QTest::newRow("two ats") << "ana@b@example.com" << false;
        QTest::newRow("space inside") << "an a@example.com" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing text after space") << "ana@example.com x" << false;
        QTest::newRow("capitals") << "Ana@Example.COM" << true;
    }
    void emailLooksValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(SignInState::looksLikeEmail(text), valid);
    }

    void codeFiltering_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "1234"
                                << "1234";
        QTest::newRow("spaces and dash") << "12-34 56"
                                         << "123456";
        // The limit of six applies to the digits kept, not the characters typed: "12-34 56" has
        // eight characters and loses none of its digits.
        QTest::newRow("seven digits") << "1234567"
                                      << "123456";
        QTest::newRow("letters dropped") << "a1b2"
                                         << "12";
        // Digits of other scripts count as digits and stay as typed; the filter does not convert
        // them to ASCII.
        QTest::newRow("arabic-indic") << QString::fromUtf8("١٢٣") << QString::fromUtf8("١٢٣");
        QTest::newRow("fullwidth") << QString::fromUtf8("１２3") << QString::fromUtf8("１２3");
        // Each of these digits takes two UTF-16 units, so the two make a string of length 4. A
        // filter going unit by unit would see halves of surrogate pairs and drop them.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("𝟙𝟚") << QString::fromUtf8("𝟙𝟚");
    }
    void codeFiltering()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(SignInState::numericPrefix(typed), kept);
    }

    void invalidAddressSendsNothing()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        m_service->clearFaults();
        state.setEmail("nobody@nowhere");
        QVERIFY(!state.emailLooksValid());
        // The service may hold a request from an earlier test, so "nothing sent" means that the
        // last request is unchanged, not that there is none.
        const auto before = m_service->lastRequest();
        state.sendCode();
        QVERIFY(!state.busy());
        // Gives a request sent by mistake time to arrive before the comparison.
        QTest::qWait(100);
        const auto after = m_service->lastRequest();
        QCOMPARE(after.has_value(), before.has_value());
        if (after)
            QCOMPARE(after->body, before->body);
        QCOMPARE(state.step(), SignInState::Step::Email);
    }

    void sendCodeTrimsAndCountsDown()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        // The countdown has 30 steps, so at 5 ms each it ends in about 150 ms, well within the
        // polling time. It is set before sendCode(), which leads to the countdown's start.
        state.setTickInterval(5);
        state.shown();
        QCOMPARE(state.focus(), SignInState::Field::EmailField);
        state.setEmail("  Bea@Example.COM ");
        state.sendCode();
        QVERIFY(state.busy());
        QTRY_COMPARE(state.step(), SignInState::Step::Code);
        QVERIFY(!state.busy());
        QCOMPARE(state.focus(), SignInState::Field::CodeField);
        // The service gets the address trimmed and in lower case, and the code is stored under
        // that form. What the user sees in sentTo() is trimmed but keeps its capitals.
        QCOMPARE(m_service->lastRequest()->json().value("email").toString(),
                 QString("bea@example.com"));
        QVERIFY(!m_service->lastCode("bea@example.com").isEmpty());
        QCOMPARE(state.sentTo(), QString("Bea@Example.COM"));
        QVERIFY(state.resendIn() > 0);
        QVERIFY(state.resendLabel().startsWith("Resend in "));
        QTRY_COMPARE(state.resendIn(), 0);
        QCOMPARE(state.resendLabel(), QString("Resend code"));
    }

    void countdownStartsAtThirty()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        // At one tick an hour none can fire during the test, so the single signal counted below is
        // the start at 30 and the value is still exact when read.
        state.setTickInterval(3600 * 1000);
        QSignalSpy ticks(&state, &SignInState::resendInChanged);
        state.setEmail("cid@example.com");
        state.sendCode();
        QTRY_COMPARE(state.step(), SignInState::Step::Code);
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(state.resendIn(), 30);
        QCOMPARE(state.resendLabel(), QString("Resend in 30s"));
    }

    void sendFailureShowsServiceText()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        LocalService::Fault fault;
        fault.status = 500;
        fault.body = R"({"error":"Mail is down for a moment."})";
        m_service->setFault("/api/auth/email/start", fault);
        state.setEmail("dee@example.com");
        state.sendCode();
        QTRY_VERIFY(!state.busy());
        // Cleared as soon as the answer is in, before the checks, because a failing QCOMPARE
        // returns from the function and would leave the fault to the next tests.
        m_service->clearFaults();
        QCOMPARE(state.error(), QString("Mail is down for a moment."));
        QCOMPARE(state.step(), SignInState::Step::Email);
    }

    void wrongCodeEmptiesTheCode()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        state.setEmail("eve@example.com");
        state.sendCode();
        QTRY_COMPARE(state.step(), SignInState::Step::Code);
        const QString right = m_service->lastCode("eve@example.com");
        // The issued code could itself be "000000", in which case "111111" is the wrong one.
        const QString wrong = right == "000000" ? "111111" : "000000";
        QSignalSpy finished(&state, &SignInState::finished);
        state.editCode(wrong);
        // Six digits start the check without a separate submit call.
        QVERIFY(state.busy());
        QTRY_VERIFY(!state.busy());
        QCOMPARE(state.error(),
                 QString::fromUtf8("That code isn’t right. Check the e-mail and try again."));
        // The field is emptied so that a new code can be typed straight away, and the step stays
        // where it is.
        QCOMPARE(state.code(), QString());
        QCOMPARE(state.step(), SignInState::Step::Code);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!session.signedIn());
    }

    void pastedCodeSignsIn()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        state.setEmail("fay@example.com");
        state.sendCode();
        QTRY_COMPARE(state.step(), SignInState::Step::Code);
        const QString code = m_service->lastCode("fay@example.com");
        QSignalSpy finished(&state, &SignInState::finished);
        // If the code were 123456 this would paste "12-34 569": the dash and space go, leaving
        // 1234569, and the limit of six cuts the added 9. Verification must then run with exactly
        // the issued code.
        state.editCode(code.left(2) + "-" + code.mid(2, 2) + " " + code.mid(4) + "9");
        QCOMPARE(state.code(), code);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(session.signedIn());
        QCOMPARE(session.email(), QString("fay@example.com"));
        QVERIFY(!state.hasError());
    }

    void verificationFinishesAfterCancel()
    {
        Session session;
        LVTest::wait(session.loaded());
        // On the heap so that it can be destroyed before the service answers; the session has to
        // complete the sign-in without it.
        auto *state = new SignInState;
        state->setSession(&session);
        state->setEmail("ola@example.com");
        state->sendCode();
        QTRY_COMPARE(state->step(), SignInState::Step::Code);
        state->editCode(m_service->lastCode("ola@example.com"));
        QVERIFY(state->busy());
        delete state; // "Cancel" while the code is being checked
        QTRY_VERIFY(session.signedIn());
        QCOMPARE(session.email(), QString("ola@example.com"));
    }

    void useDifferentEmailKeepsTheAddress()
    {
        Session session;
        LVTest::wait(session.loaded());
        SignInState state;
        state.setSession(&session);
        state.setEmail("gus@example.com");
        state.sendCode();
        QTRY_COMPARE(state.step(), SignInState::Step::Code);
        // Two digits are too few to start verification, so going back happens with no check in
        // flight and leaves a partial code to be emptied.
        state.editCode("12");
        state.useDifferentEmail();
        QCOMPARE(state.step(), SignInState::Step::Email);
        QCOMPARE(state.email(), QString("gus@example.com"));
        QCOMPARE(state.code(), QString());
        QVERIFY(!state.hasError());
        QCOMPARE(state.focus(), SignInState::Field::EmailField);
        // Going back does not reset the countdown, so changing the step is no way round the wait
        // before another code.
        QVERIFY(state.resendIn() > 0);
    }

private:
    std::unique_ptr<LocalService> m_service;
};

QTEST_MAIN(TestSignInState)
#include "tst_signinstate.moc"
