/*
 * Checks the seeded random source and the two fixed lists built for the preview, the stars and the
 * candles, against exact known values and ranges. A row's seed starts a generator and its draws
 * are compared in order, so one changed step shows at once. The lists are reached through
 * functions that hand out a reference to a shared list. Their first use is raced by eight threads
 * before another test can build them, so that slot has to stay first. The later tests then read
 * single elements and whole-list properties from the same lists.
 */
#include "app/skins/previewrandom.h"

#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

class TestPreviewRandom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first, while neither list exists yet.
    void listsAreBuiltOnceAcrossThreads()
    {
        // Both vectors get their full size before a thread starts. Each thread writes only its own
        // index, so no lock is needed and no element moves.
        std::vector<const PreviewStars *> stars(8);
        std::vector<const PreviewCandles *> candles(8);
        {
            // A jthread joins in its destructor, so the closing brace of this block waits for all
            // eight. Reading the pointers before that would race with the writers.
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < stars.size(); ++i)
                threads.emplace_back([&, i] {
                    stars[i] = &previewStars();
                    candles[i] = &previewCandles();
                });
        }
        // Addresses are compared, not contents: two equal lists built twice would still fail here.
        for (std::size_t i = 0; i < stars.size(); ++i) {
            QCOMPARE(stars[i], &previewStars());
            QCOMPARE(candles[i], &previewCandles());
        }
        QCOMPARE(previewStars().size(), std::size_t(90));
        QCOMPARE(previewCandles().size(), std::size_t(34));
    }

    void draws_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QList<double>>("expected");
        // The three numbers are successive draws from one generator, so their order matters as
        // much as their values.
        QTest::newRow("0") << quint64(
            0) << QList<double>{0.01744127377517663, 0.48138531931551215, 0.35567404959643184};
        QTest::newRow("1") << quint64(
            1) << QList<double>{0.20415265584901904, 0.9900024527312787, 0.00651395359718523};
        QTest::newRow("2^64-1, wrapping")
            << quint64(0xFFFFFFFFFFFFFFFFULL)
            << QList<double>{0.8307299513059826, 0.9727681858997456, 0.7048341455956785};
    }
    void draws()
    {
        QFETCH(quint64, seed);
        QFETCH(QList<double>, expected);
        PreviewRandom random(seed);
        // The generator lives outside the loop and moves on with each call. QCOMPARE on doubles
        // allows a relative difference of about one in 10^12, so the last printed digit does not
        // decide.
        for (const double value : expected)
            QCOMPARE(random.next(), value);
    }

    void drawsSpanZeroToOneInclusive()
    {
        PreviewRandom random(99);
        // The bounds start at the opposite ends, so the first draw replaces both: a draw of 0.4
        // gives min(1, 0.4) and max(0, 0.4).
        double lowest = 1;
        double highest = 0;
        for (int i = 0; i < 200000; ++i) {
            const double v = random.next();
            QVERIFY(v >= 0 && v <= 1);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // With evenly spread draws about 200 of the 200000 fall below 0.001 and as many above
        // 0.999, and the fixed seed makes the outcome the same on each run.
        QVERIFY(lowest < 0.001);
        QVERIFY(highest > 0.999);
    }

    void stars_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<PreviewStar>("expected");
        QTest::newRow("first") << 0
                               << PreviewStar{0.3244208886874252, 0.04170519362122974,
                                              1.585019545854303, 0.6064690879862957};
        QTest::newRow("last") << 89
                              << PreviewStar{0.427958215949429, 0.33380355440399373,
                                             1.5718191785704603, 4.071758400902653};
    }
    void stars()
    {
        QFETCH(int, index);
        QFETCH(PreviewStar, expected);
        // The list has 90 stars, so the row with index 89 checks the last one. An extra or missing
        // draw anywhere before it would shift its values.
        const PreviewStar &star = previewStars()[std::size_t(index)];
        QCOMPARE(star.x, expected.x);
        QCOMPARE(star.y, expected.y);
        QCOMPARE(star.size, expected.size);
        QCOMPARE(star.phase, expected.phase);
        // Roughly as the product describes its first star.
        if (index == 0) {
            // 5e-5 is half a unit of the fourth decimal, so this asks for agreement when rounded
            // to four places: 0.32442 is 0.00002 away from 0.3244 and passes.
            QVERIFY(qAbs(star.x - 0.3244) < 5e-5 && qAbs(star.y - 0.0417) < 5e-5);
            QVERIFY(qAbs(star.size - 1.5850) < 5e-5 && qAbs(star.phase - 0.6065) < 5e-5);
        }
    }

    void starFieldStaysInRange()
    {
        for (const PreviewStar &star : previewStars()) {
            QVERIFY(star.x >= 0 && star.x <= 1);
            QVERIFY(star.y >= 0 && star.y <= 1);
            QVERIFY(star.size >= 0.4 && star.size <= 1.7);
            QVERIFY(star.phase >= 0 && star.phase <= 6.28);
        }
    }

    void candles_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<PreviewCandle>("expected");
        QTest::newRow("first") << 0
                               << PreviewCandle{0.55, 0.5771523232550814, 0.6024514673621337,
                                                0.5292714887423211};
        QTest::newRow("last") << 33
                              << PreviewCandle{0.6158681332703343, 0.6204541728630012,
                                               0.6473543008043788, 0.5957337903534676};
    }
    void candles()
    {
        QFETCH(int, index);
        QFETCH(PreviewCandle, expected);
        const PreviewCandle &c = previewCandles()[std::size_t(index)];
        QCOMPARE(c.open, expected.open);
        QCOMPARE(c.close, expected.close);
        QCOMPARE(c.high, expected.high);
        QCOMPARE(c.low, expected.low);
    }

    void candlesFormOneSeries()
    {
        const PreviewCandles &candles = previewCandles();
        double lowest = 1;
        double highest = 0;
        int falling = 0;
        for (std::size_t i = 0; i < candles.size(); ++i) {
            const PreviewCandle &c = candles[i];
            // The first candle has no predecessor; it opens at 0.55, as the exact values above
            // say.
            if (i > 0)
                QCOMPARE(c.open, candles[i - 1].close);
            QVERIFY(c.high >= std::max(c.open, c.close));
            QVERIFY(c.low <= std::min(c.open, c.close));
            // Only the close is held to 0.12 to 0.88. The high and low are tied to the body alone,
            // so a wick may reach past these limits.
            QVERIFY(c.close >= 0.12 && c.close <= 0.88);
            // The comparison adds 0 or 1. A candle that closes where it opened does not count as
            // falling.
            falling += c.close < c.open;
            for (const double v : {c.open, c.close, c.high, c.low}) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        }
        // The values span roughly 0.527 to 0.850.
        QCOMPARE(qRound(lowest * 1000), 527);
        // Rounding to thousandths pins the extremes without repeating all their digits: anything
        // from 0.8495 up to just below 0.8505 gives 850.
        QCOMPARE(qRound(highest * 1000), 850);
        QCOMPARE(falling, 17);
    }
};

QTEST_GUILESS_MAIN(TestPreviewRandom)
#include "tst_previewrandom.moc"
