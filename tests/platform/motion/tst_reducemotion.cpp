/*
 * Runs ReduceMotion against a FakePortal that lives in the same process but on its own bus
 * connection, so calls and signals really cross the session bus. Each test passes the fake's
 * service name and a mode: 0 or 1 fixes the answer, -1 follows the portal. The setting is inverted
 * on the way, so animations enabled means reduceMotion() is false. Answers come in through the
 * event loop, so expected changes are polled, while tests that expect silence wait a fixed time.
 */
#include "platform/motion/reducemotion.h"
#include "tests/platform/motion/fakeportal.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

class TestReduceMotion : public QObject
{
    Q_OBJECT

private:
    [[nodiscard]] static bool haveBus() { return QDBusConnection::sessionBus().isConnected(); }
    // -1 unset, 0 or 1: what LUMAVESPER_REDUCE_MOTION says for this run.
    [[nodiscard]] static int environmentOverride()
    {
        const QByteArray v = qgetenv("LUMAVESPER_REDUCE_MOTION");
        // Anything but exactly "1" or "0", such as "true", counts as unset.
        return v == "1" ? 1 : v == "0" ? 0 : -1;
    }

private Q_SLOTS:
    void init()
    {
        // init() runs before every test function and data row, so a missing bus skips each of them
        // instead of failing it.
        if (!haveBus())
            QSKIP("no session bus; run under scripts/with-session");
    }

    void overrideWinsOverThePortal_data()
    {
        QTest::addColumn<int>("override");
        QTest::addColumn<bool>("animationsEnabled");
        QTest::addColumn<bool>("expected");
        QTest::newRow("on, desktop animates") << 1 << true << true;
        QTest::newRow("on, desktop still") << 1 << false << true;
        QTest::newRow("off, desktop animates") << 0 << true << false;
        QTest::newRow("off, desktop still") << 0 << false << false;
    }
    void overrideWinsOverThePortal()
    {
        QFETCH(int, override);
        QFETCH(bool, animationsEnabled);
        QFETCH(bool, expected);
        FakePortal portal(animationsEnabled);
        QVERIFY(portal.start());
        ReduceMotion motion(override, QDBusConnection::sessionBus(), FakePortal::serviceName());
        QSignalSpy changed(&motion, &ReduceMotion::reduceMotionChanged);
        QCOMPARE(motion.reduceMotion(), expected);
        // After the flip, each row has seen the portal both agree and disagree with the override.
        portal.setAnimationsEnabled(!animationsEnabled);
        // The override never asks the portal, so nothing it says arrives.
        QTest::qWait(200);
        QCOMPARE(portal.reads(), 0);
        QCOMPARE(motion.reduceMotion(), expected);
        QCOMPARE(changed.count(), 0);
    }

    void readsThePortalAtStart_data()
    {
        QTest::addColumn<bool>("animationsEnabled");
        QTest::newRow("animations off") << false;
        QTest::newRow("animations on") << true;
    }
    void readsThePortalAtStart()
    {
        QFETCH(bool, animationsEnabled);
        FakePortal portal(animationsEnabled);
        QVERIFY(portal.start());
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        // Until the answer arrives, animations stay on.
        QCOMPARE(motion.reduceMotion(), false);
        // The fake counts the call before its reply gets back to motion, so the result below has
        // to be polled as well.
        QTRY_COMPARE(portal.reads(), 1);
        QTRY_COMPARE(motion.reduceMotion(), !animationsEnabled);
    }

    void followsSettingChangesLive()
    {
        FakePortal portal(true);
        QVERIFY(portal.start());
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        // Lets the start-up query reach the fake first, so that the changes below are told by
        // signal and not by that first answer.
        QTRY_COMPARE(portal.reads(), 1);
        QSignalSpy changed(&motion, &ReduceMotion::reduceMotionChanged);

        portal.setAnimationsEnabled(false);
        QTRY_COMPARE(motion.reduceMotion(), true);
        QCOMPARE(changed.count(), 1);

        // Other keys, other namespaces and values that are not booleans change nothing.
        portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                      true);
        portal.change(QStringLiteral("org.example.other"), QStringLiteral("enable-animations"),
                      true);
        // Namespace and key match here, so the fake also stores this string until the next call
        // puts a bool back.
        portal.change(QStringLiteral("org.gnome.desktop.interface"),
                      QStringLiteral("enable-animations"), QStringLiteral("true"));
        portal.setAnimationsEnabled(true);
        QTRY_COMPARE(motion.reduceMotion(), false);
        QCOMPARE(changed.count(), 2);
    }

    void onlyThePortalIsHeard()
    {
        FakePortal portal(true);
        QVERIFY(portal.start());
        FakePortal impostor(true);
        // Sends the same path, interface and signal as the portal but without owning the service
        // name, so only the sender tells them apart.
        QVERIFY(impostor.start(false));
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        QTRY_COMPARE(portal.reads(), 1);
        QSignalSpy changed(&motion, &ReduceMotion::reduceMotionChanged);
        impostor.setAnimationsEnabled(false);
        QTest::qWait(200);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(motion.reduceMotion(), false);
        // The real portal still is.
        portal.setAnimationsEnabled(false);
        QTRY_COMPARE(motion.reduceMotion(), true);
    }

    void portalComingAndGoing()
    {
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        // No portal: animations on.
        QTest::qWait(100);
        QCOMPARE(motion.reduceMotion(), false);

        // Starts with animations off, because true would look the same as having no portal. No
        // SettingChanged is sent on start, so motion has to notice the service appear.
        auto portal = std::make_unique<FakePortal>(false);
        QVERIFY(portal->start());
        QTRY_COMPARE(motion.reduceMotion(), true);

        // The destructor gives up the service name, and the last value read must not outlive it.
        portal.reset();
        QTRY_COMPARE(motion.reduceMotion(), false);
    }

    void portalWithoutTheSettingKeepsAnimationsOn()
    {
        FakePortal portal(false);
        // Renamed before start(), so every Read gets the NotFound error. The stored false would
        // otherwise turn reduceMotion() on.
        portal.settings()->key = QStringLiteral("something-else");
        QVERIFY(portal.start());
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        QTRY_COMPARE(portal.reads(), 1);
        QTest::qWait(100);
        QCOMPARE(motion.reduceMotion(), false);
    }

    void defaultConstructionFollowsTheEnvironment()
    {
        // The throwaway session has no desktop portal, so only the override can turn it on.
        ReduceMotion motion;
        QTest::qWait(200);
        // Unset (-1) and 0 both expect false here.
        QCOMPARE(motion.reduceMotion(), environmentOverride() == 1);
        QCOMPARE(ReduceMotion::shared()->reduceMotion(), environmentOverride() == 1);
    }
};

QTEST_GUILESS_MAIN(TestReduceMotion)
#include "tst_reducemotion.moc"
