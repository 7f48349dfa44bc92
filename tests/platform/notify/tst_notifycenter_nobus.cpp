/*
 * Registers an observer, posts and flushes with an unusable session bus address, and expects an
 * unregistered observer, a failed flush and no callback.
 */
#include "platform/notify/notifycenter.h"

#include <QTest>

// Without a session bus, posting is a no-op and observing silently receives nothing.
class TestNotifyCenterNoBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentWithoutBus()
    {
        // The address has to be set before launch; without it this fails rather than skips.
        QVERIFY(qgetenv("DBUS_SESSION_BUS_ADDRESS").contains("nonexistent"));
        int hits = 0;
        const DarwinObserver observer(QStringLiteral("com.lumavesper.test.nobus"), [&] { ++hits; });
        QVERIFY(!observer.isRegistered());
        NotifyCenter::post(QStringLiteral("com.lumavesper.test.nobus"));
        QVERIFY(!NotifyCenter::flush(100));
        QCoreApplication::processEvents();
        QCOMPARE(hits, 0);
    }
};

QTEST_GUILESS_MAIN(TestNotifyCenterNoBus)
#include "tst_notifycenter_nobus.moc"
