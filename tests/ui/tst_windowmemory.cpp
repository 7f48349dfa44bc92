/*
 * Feeds made-up frames and screen layouts to AppMemory::fitted and compares the rectangle it
 * returns, one table row per case. Screens are plain rectangles, so the results don't depend on
 * the displays of the machine.
 */
#include "app/ui/windowmemory.h"

#include <QtTest>

// Where a remembered window reopens: its own frame while that fits, otherwise moved and cut to
// the screen that holds most of it, never below the smallest size nor off every screen.
class TestWindowMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitted_data()
    {
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{QRect(0, 0, 1920, 1080)};
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QTest::newRow("fits") << QRect(100, 80, 700, 820) << one << QRect(100, 80, 700, 820);
        // A null rectangle comes back null, not grown to the least size.
        QTest::newRow("nothing remembered") << QRect() << one << QRect();
        QTest::newRow("off the right edge")
            << QRect(1800, 80, 700, 820) << one << QRect(1220, 80, 700, 820);
        QTest::newRow("above the top")
            << QRect(100, -300, 700, 820) << one << QRect(100, 0, 700, 820);
        // No screen overlaps this frame, so the remaining one takes it: x becomes 1920 - 700 =
        // 1220, y stays.
        QTest::newRow("on a screen that is gone")
            << QRect(2500, 100, 700, 820) << one << QRect(1220, 100, 700, 820);
        QTest::newRow("taller than the screen")
            << QRect(0, 0, 700, 1400) << one << QRect(0, 0, 700, 1080);
        QTest::newRow("smaller than the least")
            << QRect(10, 10, 200, 300) << one << QRect(10, 10, 480, 640);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 700, 820) << two << QRect(2000, 100, 700, 820);
        // 120 of its 700 columns lie on the first screen, 580 on the second. There x rises to 1920
        // and y drops to 1024 - 1000 = 24.
        QTest::newRow("mostly on the second")
            << QRect(1800, 100, 700, 1000) << two << QRect(1920, 24, 700, 1000);
        // The screen's size wins over the 480x640 minimum.
        QTest::newRow("screen smaller than the least")
            << QRect(0, 0, 560, 760) << QList<QRect>{QRect(0, 0, 400, 600)}
            << QRect(0, 0, 400, 600);
    }

    void fitted()
    {
        QFETCH(QRect, remembered);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(AppMemory::fitted(remembered, QSize(480, 640), screens), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
