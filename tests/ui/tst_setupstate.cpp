/*
 * Checks how SetupState combines two sources: the extension's reports in the stored record, read
 * through a Session, and the on/off state that a browser query returns. Tests write the record,
 * load the session, set a fake query, attach the session and then call appear(), which picks the
 * open step and asks the query. The fake answers later from the event loop, so checks made right
 * after appear() see the record alone and polled ones see the combined result.
 */
#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/ui/screens/home/setupstate.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// The setup checklist: what counts as done, which step opens and when Safari is asked.
class TestSetupState : public QObject
{
    Q_OBJECT

    // Stands in for Safari's state query: counts questions and answers from the event loop.
    struct FakeSafari {
        // Empty means that no state could be had, which differs from false, "disabled".
        std::optional<bool> answer;
        int asked = 0;
        SetupState::Query query()
        {
            // The function keeps a pointer to this object, so the fake must outlive the SetupState
            // using it. The tests declare it before the state, which makes it the last of the two
            // to be destroyed.
            return [this](QObject *context,
                          const std::function<void(std::optional<bool>)> &completion) {
                ++asked;
                // The answer is copied when the question is asked, so a later change to the field
                // affects the next question and not one already queued. Qt drops the queued call
                // if the context object is destroyed first.
                QMetaObject::invokeMethod(
                    context, [completion, a = answer] { completion(a); }, Qt::QueuedConnection);
            };
        }
    };

    static void writeReports(bool extSeen, bool onChart)
    {
        UiTest::writeRecord([&](SharedState::Record &r) {
            // A year-old report must still count as the step being done. The 365.0 makes the
            // product a double: 365 * 24 * 3600 * 1000 is 31,536,000,000, too large for a 32-bit
            // int.
            if (extSeen)
                r.insert("extSeenAt", SharedState::nowMs() - 365.0 * 24 * 3600 * 1000);
            if (onChart)
                r.insert("extOnChartAt", SharedState::nowMs());
        });
    }

private Q_SLOTS:
    void init() { UiTest::freshRecord(); }

    void derivation_data()
    {
        QTest::addColumn<bool>("extSeen");
        QTest::addColumn<bool>("onChart");
        QTest::addColumn<int>("safari"); // -1 no state, 0 disabled, 1 enabled
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("opened");
        // The opened column is the first step not done by the record alone, or 0 when both are
        // done.
        QTest::newRow("nothing yet") << false << false << -1 << false << 0 << "Set up %1" << 1;
        QTest::newRow("ran, no Safari state")
            << true << false << -1 << true << 1 << "Set up %1" << 2;
        QTest::newRow("seen, not enabled") << false << true << -1 << false << 1 << "Set up %1" << 1;
        QTest::newRow("all set") << true << true << -1 << true << 2 << "All set" << 0;
        // Safari's "off" outweighs the old report, so only the second step counts: 1 done. The
        // open step was chosen earlier, when the record showed both done, hence 0.
        QTest::newRow("Safari says off though it ran")
            << true << true << 0 << false << 1 << "Set up %1" << 0;
        // The answer makes the first step done without any report, yet step 1 is open because it
        // was chosen before the answer came.
        QTest::newRow("Safari says on before any report")
            << false << false << 1 << true << 1 << "Set up %1" << 1;
    }
    void derivation()
    {
        QFETCH(bool, extSeen);
        QFETCH(bool, onChart);
        QFETCH(int, safari);
        QFETCH(bool, enabled);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(int, opened);
        // The browser's name, whichever this machine's default is.
        if (title.contains(u"%1"))
            title = title.arg(BrowserInfo().name());

        writeReports(extSeen, onChart);
        Session session;
        LVTest::wait(session.loaded());
        FakeSafari fake;
        if (safari >= 0)
            fake.answer = safari == 1;
        SetupState state;
        state.setQuery(fake.query());
        state.setSession(&session);
        state.appear();
        // The step opened on appear follows the record, before Safari answers.
        QCOMPARE(state.open(), opened);
        QCOMPARE(fake.asked, 1);
        // With -1 this holds from the start; with 0 or 1 it waits for the queued answer, which the
        // checks below depend on.
        QTRY_COMPARE(state.macEnabled().isNull(), safari < 0);
        QCOMPARE(state.enabled(), enabled);
        QCOMPARE(state.seen(), onChart);
        QCOMPARE(state.doneCount(), count);
        QCOMPARE(state.title(), title);
        // Safari's answer never moves the open step.
        QCOMPARE(state.open(), opened);
    }

    void headerClicksToggle()
    {
        Session session;
        LVTest::wait(session.loaded());
        FakeSafari fake;
        SetupState state;
        state.setQuery(fake.query());
        state.setSession(&session);
        state.appear();
        QCOMPARE(state.open(), 1);
        state.toggle(1);
        QCOMPARE(state.open(), 0);
        state.toggle(2);
        QCOMPARE(state.open(), 2);
        // Step 2 is open at this point, so opening step 1 also closes it: one number holds the
        // open step, and 0 stands for none.
        state.toggle(1);
        QCOMPARE(state.open(), 1);
    }

    void ticksWhenTheRecordChanges()
    {
        Session session;
        LVTest::wait(session.loaded());
        FakeSafari fake;
        SetupState state;
        state.setQuery(fake.query());
        state.setSession(&session);
        state.appear();
        QTRY_COMPARE(fake.asked, 1);
        QCOMPARE(state.doneCount(), 0);
        writeReports(true, false);
        QSignalSpy changed(&state, &SetupState::changed);
        // Writing the record is not enough: the state reads it through the session, which has to
        // reload first.
        QCoro::waitFor(session.reload());
        QVERIFY(changed.count() > 0);
        QCOMPARE(state.doneCount(), 1);
        // A step that became done while open stays open.
        QCOMPARE(state.open(), 1);
    }

    void asksAgainOnActivationOnlyWhileOnScreen()
    {
        Session session;
        LVTest::wait(session.loaded());
        FakeSafari fake;
        SetupState state;
        state.setQuery(fake.query());
        state.setSession(&session);
        state.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(fake.asked, 0);
        state.appear();
        QCOMPARE(fake.asked, 1);
        // The question asked by appear() already carries the empty answer, so this value reaches
        // the state with the next activation.
        fake.answer = true;
        state.applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(fake.asked, 1);
        state.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(fake.asked, 2);
        QTRY_VERIFY(state.enabled());
        QCOMPARE(state.open(), 1);
        state.disappear();
        state.applicationStateChanged(Qt::ApplicationActive);
        // The fake counts at the moment it is asked, so an unchanged count needs no waiting.
        QCOMPARE(fake.asked, 2);
    }

    void realQueryFallsBackToTheRecord()
    {
        writeReports(true, false);
        Session session;
        LVTest::wait(session.loaded());
        SetupState state;
        // No query is set here, so the state uses its built-in one. That is expected to give no
        // state, leaving the extSeenAt report to decide that the first step is done.
        state.setSession(&session);
        // Created after setSession(), so signals from attaching the session are not in the count
        // of one.
        QSignalSpy answered(&state, &SetupState::changed);
        state.appear();
        QTRY_COMPARE(answered.count(), 1);
        QVERIFY(state.macEnabled().isNull());
        QVERIFY(state.enabled());
    }
};

QTEST_MAIN(TestSetupState)
#include "tst_setupstate.moc"
