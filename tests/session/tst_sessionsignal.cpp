#include "app/session/session.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <QCoro/QCoroTask>

namespace {

const QString kBrowserSide = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-browser-side");

// Starts a browser-side exchange with the host; the host merges into the record in the real
// Secret Service and posts the change signal.
std::unique_ptr<QProcess> startExchange(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(kBrowserSide);
    process->setArguments(arguments);
    process->start();
    return process;
}

} // namespace

// The change signal for real: the host runs in another process, the record lives in the real
// Secret Service, and the session follows within its event loop.
class TestSessionSignal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Refreshes after a change go to a closed loopback port.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", "http://127.0.0.1:9");
        SharedState::setKeychain(nullptr);
        SharedState::save(SharedState::Record(QJsonObject{{QStringLiteral("probe"), 1}}));
        QVERIFY2(SharedState::load().object().value(u"probe").toInt() == 1,
                 "the Secret Service must be reachable (run under scripts/with-session)");
    }

    void init() { SharedState::save(SharedState::Record(QJsonObject{})); }

    void exchangeReloadsTheSession()
    {
        SharedState::Record record;
        SharedState::setAccount(
            record,
            SharedState::Account{QStringLiteral("token-1"), QStringLiteral("a@example.com")},
            1000.0);
        SharedState::save(record);
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(session.account());
        QVERIFY(!session.extensionOn());
        QVERIFY(!session.chartSource());

        // The Safari side reports in on a chart with a skin, signed out more recently than the app.
        auto exchange =
            startExchange({QStringLiteral("--seen-now"), QStringLiteral("--on-chart-now"),
                           QStringLiteral("--source"), QStringLiteral("scene:aurora"),
                           QStringLiteral("--signed-out")});
        QVERIFY(exchange->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(session.extensionOn(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!session.account(), 20000);
        QVERIFY(session.seenOnChart());
        QCOMPARE(session.chartSource(),
                 (SharedState::SkinRef{QStringLiteral("scene"), QStringLiteral("aurora")}));
        QVERIFY(exchange->state() == QProcess::NotRunning || exchange->waitForFinished(20000));
        QCOMPARE(exchange->exitStatus(), QProcess::NormalExit);
        QCOMPARE(exchange->exitCode(), 0);
    }

    void everyDeliveryReloads()
    {
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy reloads(&session, &Session::extensionOnChanged);
        for (const QString &skin : {QStringLiteral("scene:one"), QStringLiteral("scene:two")}) {
            auto exchange =
                startExchange({QStringLiteral("--seen-now"), QStringLiteral("--source"), skin});
            QVERIFY(exchange->waitForFinished(20000));
            QCOMPARE(exchange->exitCode(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(reloads.count() >= 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            session.chartSource(),
            (SharedState::SkinRef{QStringLiteral("scene"), QStringLiteral("two")}), 20000);
    }

    void destroyedSessionIsNotReached()
    {
        auto session = std::make_unique<Session>();
        LVTest::wait(session->loaded());
        QSignalSpy destroyed(session.get(), &QObject::destroyed);
        session.reset();
        QCOMPARE(destroyed.count(), 1);
        // A watcher created afterwards proves the signal went out; the destroyed one sees nothing.
        Session watcher;
        QSignalSpy reloads(&watcher, &Session::extensionOnChanged);
        auto exchange = startExchange({QStringLiteral("--seen-now")});
        QVERIFY(exchange->waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(reloads.count() >= 1, 20000);
    }
};

QTEST_GUILESS_MAIN(TestSessionSignal)
#include "tst_sessionsignal.moc"
