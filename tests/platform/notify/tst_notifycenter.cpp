#include "platform/notify/notifycenter.h"

#include <QProcess>
#include <QTest>

#include <atomic>

// The change signal over the session bus (scripts/with-session provides a private one).
class TestNotifyCenter : public QObject
{
    Q_OBJECT

private:
    static void postFromAnotherProcess(const QString &name, int count = 1)
    {
        QProcess poster;
        poster.start(QStringLiteral(NOTIFYPOST), {name, QString::number(count)});
        QVERIFY(poster.waitForFinished(10000));
        QCOMPARE(poster.exitCode(), 0);
    }

    static QString uniqueName(const char *tag)
    {
        return QStringLiteral("com.lumavesper.test.%1.%2")
            .arg(QLatin1String(tag))
            .arg(QCoreApplication::applicationPid());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus (run under scripts/with-session)");
    }

    void observerKeepsItsName()
    {
        const DarwinObserver observer(QStringLiteral("x.y"), [] {});
        QCOMPARE(observer.name(), QStringLiteral("x.y"));
        QVERIFY(observer.isRegistered());
    }

    // A short-lived poster's signal arrives although the poster exited right after posting.
    void crossProcessDelivery()
    {
        std::atomic<int> hits = 0;
        std::atomic<int> others = 0;
        const DarwinObserver observer(uniqueName("cross"), [&] { ++hits; });
        const DarwinObserver other(uniqueName("other"), [&] { ++others; });
        postFromAnotherProcess(uniqueName("cross"));
        QTRY_COMPARE(hits.load(), 1);
        // Posts are not merged or dropped: three posts, three deliveries.
        postFromAnotherProcess(uniqueName("cross"), 3);
        QTRY_COMPARE(hits.load(), 4);
        QCOMPARE(others.load(), 0);
    }

    void inProcessDelivery()
    {
        std::atomic<int> hits = 0;
        const DarwinObserver observer(uniqueName("local"), [&] { ++hits; });
        NotifyCenter::post(uniqueName("local"));
        QTRY_COMPARE(hits.load(), 1);
    }

    void destroyedObserverRunsNothing()
    {
        std::atomic<int> gone = 0;
        std::atomic<int> witness = 0;
        auto doomed = std::make_unique<DarwinObserver>(uniqueName("gone"), [&] { ++gone; });
        const DarwinObserver live(uniqueName("gone"), [&] { ++witness; });
        doomed.reset();
        postFromAnotherProcess(uniqueName("gone"));
        // Once the live observer has it, the destroyed one would have had it too.
        QTRY_COMPARE(witness.load(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(gone.load(), 0);
    }

    void signalShape()
    {
        // Other programs rely on this exact broadcast; a dbus-send of it must reach observers.
        std::atomic<int> hits = 0;
        const DarwinObserver observer(uniqueName("shape"), [&] { ++hits; });
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                    QStringLiteral("/com/lumavesper/Notify"),
                    QStringLiteral("com.lumavesper.Notify.Posted"),
                    QStringLiteral("string:") + uniqueName("shape")});
        QVERIFY(send.waitForFinished(10000));
        QCOMPARE(send.exitCode(), 0);
        QTRY_COMPARE(hits.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotifyCenter)
#include "tst_notifycenter.moc"
