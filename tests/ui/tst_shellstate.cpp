/*
 * Checks that ShellState and HomeState keep a Session in step with the stored record and the
 * service. Tests change the record or the application state, then watch the session's signals, the
 * service's last request and the resulting properties. The application state is passed in by
 * direct calls, so no window is needed. A change written to the record shows in these states after
 * the session has reloaded, which is why writes come before reload(), an activation or refresh().
 * AppInfo's addresses and texts are compared with the service's origin and Settings.
 */
#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/ui/appinfo.h"
#include "app/ui/screens/home/homestate.h"
#include "app/ui/screens/shell/shellstate.h"
#include "platform/settings.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

// The window's link to the application's life, and Home's refresh: one reload and one account
// refresh per activation or refresh.
class TestShellState : public QObject
{
    Q_OBJECT

    int accountRequests() const
    {
        return m_service->console().count(QStringLiteral("/api/account/me"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
    }
    void init() { UiTest::freshRecord(); }

    void followsTheAccount()
    {
        Session session;
        LVTest::wait(session.loaded());
        ShellState shell;
        shell.setSession(&session);
        QVERIFY(!shell.signedIn());
        QSignalSpy changed(&shell, &ShellState::signedInChanged);
        UiTest::signInRecord("token-a", "mo@example.com");
        QCoro::waitFor(session.reload());
        // Signing in and signing out each give one signal, so the count goes from 1 to 2 across
        // the test.
        QCOMPARE(changed.count(), 1);
        QVERIFY(shell.signedIn());
        LVTest::wait(session.signOut());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!shell.signedIn());
    }

    void activationReloadsAndRefreshesOnce()
    {
        // The activation makes a real account request, so the token must be one the service
        // issued.
        const QString token = UiTest::tokenFor(*m_service, "ned@example.com");
        UiTest::signInRecord(token, "ned@example.com");
        Session session;
        LVTest::wait(session.loaded());
        ShellState shell;
        shell.setSession(&session);
        // Activation counts when the state changes, so the shell is first made inactive; otherwise
        // the next call might be no change at all.
        shell.applicationStateChanged(Qt::ApplicationInactive);
        // The test uses this signal as its count of reloads.
        QSignalSpy reloads(&session, &Session::extensionOnChanged);
        // Getting the token may already have left a request at the service. The snapshot lets the
        // wait below end on a newer one, told apart by its body or target; with no earlier
        // request, any request will do.
        const auto before = m_service->lastRequest();

        shell.applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(reloads.count(), 1);
        QTRY_VERIFY(m_service->lastRequest().has_value()
                    && (!before || m_service->lastRequest()->body != before->body
                        || m_service->lastRequest()->target != before->target));
        QCOMPARE(m_service->lastRequest()->target, QString("/api/account/me"));

        // The same state again is no change.
        shell.applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(reloads.count(), 1);

        // Leaving and coming back is one more of each.
        shell.applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(reloads.count(), 1);
        shell.applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(reloads.count(), 2);
    }

    void homeRefreshReloadsThenRefreshes()
    {
        const QString token = UiTest::tokenFor(*m_service, "old@example.com");
        UiTest::signInRecord(token, "stale@example.com");
        Session session;
        LVTest::wait(session.loaded());
        HomeState home;
        home.setSession(&session);
        QSignalSpy reloads(&session, &Session::extensionOnChanged);
        home.refresh();
        // The reload comes first; the e-mail the refresh then writes is read back by one more.
        QTRY_VERIFY(reloads.count() >= 1);
        // The refresh brings the service's e-mail into the record.
        QTRY_COMPARE(session.email(), QString("old@example.com"));
    }

    void servicePagesAndVersion()
    {
        // The pages must follow the local service's origin, so a path such as "/terms" is simply
        // appended to it.
        for (const char *path : {"/terms", "/privacy", "/download", "/discord", "/guides"})
            QCOMPARE(AppInfo::serviceUrl(QLatin1String(path)).toString(),
                     m_service->origin() + QLatin1String(path));
        // An empty version setting falls back to "1.0.0", and the footer then begins "Lumavesper
        // 1.0.0. Not affiliated".
        QCOMPARE(AppInfo::version(),
                 Settings::version().isEmpty() ? QString("1.0.0") : Settings::version());
        QCOMPARE(AppInfo::settingsFooter(),
                 "Lumavesper " + AppInfo::version()
                     + ". Not affiliated with TradingView. Nothing here is financial advice.");
        QCOMPARE(AppInfo::chartDomain(), Settings::chartDomain());
    }

    void heroTitleFollowsSeenOnChart()
    {
        // This report says that the extension ran, not that it was on a chart, so the title keeps
        // the general "Your skins live in" wording.
        UiTest::writeRecord(
            [](SharedState::Record &r) { r.insert("extSeenAt", SharedState::nowMs()); });
        Session session;
        LVTest::wait(session.loaded());
        HomeState home;
        home.setSession(&session);
        QCOMPARE(home.heroTitle(),
                 QStringLiteral("Your skins live in %1.").arg(BrowserInfo().name()));
        UiTest::writeRecord(
            [](SharedState::Record &r) { r.insert("extOnChartAt", SharedState::nowMs()); });
        // HomeState takes the new report from the session, so the title changes to "Your skin is
        // live in" after this reload.
        QCoro::waitFor(session.reload());
        QCOMPARE(home.heroTitle(),
                 QStringLiteral("Your skin is live in %1.").arg(BrowserInfo().name()));
    }

private:
    std::unique_ptr<LocalService> m_service;
};

QTEST_MAIN(TestShellState)
#include "tst_shellstate.moc"
