/*
 * Checks the preview canvas at two levels: the geometry and timing helpers as plain numbers, and
 * the finished picture as pixels read back from rendered images. Expected numbers come from
 * hand-worked canvas sizes, while the pixel tests ask the layout and star data where to look, so
 * both levels rely on the same helpers. Time is passed in as a number of seconds, so a given
 * moment can be drawn again without a clock. The tests share no state and can run in any order.
 */
#include "app/skins/previewcanvas.h"

#include <QGuiApplication>
#include <QTest>

#include <cmath>

using namespace PreviewCanvas;

namespace {

// Turns colour parts in the range 0 to 1 into a pixel with alpha 255; 0.5 becomes qRound(127.5) =
// 128.
QRgb opaque(const double (&rgb)[3])
{
    return qRgb(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255));
}

// The tolerance applies to each channel separately and absorbs rounding in blending. Alpha counts
// too, so a transparent pixel never passes for an opaque colour.
bool near(QRgb a, QRgb b, int tolerance = 1)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// QImage::pixel() takes device pixels and ignores the device pixel ratio, so points are scaled
// here first. Truncation picks the pixel that contains the point, as 10.75 at ratio 2 gives 21;
// this holds for non-negative coordinates only.
QPoint devicePixel(QPointF point, qreal dpr)
{
    return QPoint(int(point.x() * dpr), int(point.y() * dpr));
}

} // namespace

class TestPreviewCanvas : public QObject
{
    Q_OBJECT

private slots:
    void candleGeometryOnAHundredPointCanvas()
    {
        const CandleLayout layout = candleLayout(QSizeF(100, 100));
        QCOMPARE(layout.margin, 6.0);
        // The space between the margins is shared by 34 candles: (100 − 2 × 6) / 34 = 2.588235. A
        // body takes 0.64 of that step.
        QVERIFY(qAbs(layout.step - 2.588235) < 1e-6);
        QCOMPARE(layout.wickWidth, 1.0); // 0.08 × step is below the 1-point minimum
        QVERIFY(qAbs(layout.bodyWidth - 1.656471) < 1e-6);
        QCOMPARE(layout.candles.size(), std::size_t(34));

        const CandleShape &first = layout.candles.front();
        // Each candle is centred in its step: 6 + 2.588235 / 2 = 7.294118 for the first, and 94 −
        // 1.294118 = 92.705882 for the last.
        QVERIFY(qAbs(first.wick.x1() - 7.294118) < 1e-6);
        QCOMPARE(first.wick.x1(), first.wick.x2());
        QVERIFY(qAbs(first.wick.y1() - 39.754853) < 1e-5); // (1 − high) × H
        QVERIFY(qAbs(first.wick.y2() - 47.072851) < 1e-5); // (1 − low) × H
        // The body ends at 42.284768 + 2.715232 = 45. It is taller than the 2-point minimum, so
        // this is its true extent.
        QVERIFY(qAbs(first.body.top() - 42.284768) < 1e-5);
        QVERIFY(qAbs(first.body.height() - 2.715232) < 1e-5);
        QVERIFY(qAbs(first.body.center().x() - first.wick.x1()) < 1e-9);
        QVERIFY(first.rising);
        QVERIFY(!layout.candles[1].rising);

        const CandleShape &last = layout.candles.back();
        QVERIFY(qAbs(last.wick.x1() - 92.705882) < 1e-6);
        // Every candle lies within the margins.
        for (const CandleShape &c : layout.candles) {
            QVERIFY(c.body.left() >= 6 - 1e-9 && c.body.right() <= 94 + 1e-9);
            QVERIFY(c.body.height() >= 2);
        }
    }

    // With no price change the body would have no height. It counts as rising and gets 2 points,
    // added downwards: the top stays at (1 − 0.5) × 200 = 100.
    void flatCandleRisesWithAMinimumBody()
    {
        PreviewCandles flat{};
        for (PreviewCandle &c : flat)
            c = {0.5, 0.5, 0.6, 0.4};
        const CandleLayout layout = candleLayout(QSizeF(300, 200), flat);
        for (const CandleShape &c : layout.candles) {
            QVERIFY(c.rising);
            QCOMPARE(c.body.height(), 2.0);
            QCOMPARE(c.body.top(), 100.0);
        }
    }

    void ribbonPath_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("lastX");
        // Samples start at x = −40 and go on in steps of 24 while x is at most width + 40. For 100
        // that is −40 to 128, since 152 would pass 140: eight samples and the starting point make
        // nine.
        QTest::newRow("100 wide") << 100.0 << 9 << 128.0;
        // The limit 16 + 40 = 56 falls exactly on a sample, which shows that the end is inclusive.
        QTest::newRow("end on the grid") << 16.0 << 6 << 56.0;
        QTest::newRow("hero") << 604.0 << 30 << 632.0;
    }
    void ribbonPath()
    {
        QFETCH(double, width);
        QFETCH(int, points);
        QFETCH(double, lastX);
        const QPolygonF path = auroraPath(auroraBands[0], QSizeF(width, 100), 0);
        QCOMPARE(path.size(), points);
        // The outline begins on the band's base line, then goes to the curve at the same x, so the
        // even spacing starts only from the second point.
        QCOMPARE(path[0], QPointF(-40, 34));
        QCOMPARE(path[1].x(), -40.0);
        for (int i = 2; i < path.size(); ++i)
            QCOMPARE(path[i].x() - path[i - 1].x(), 24.0);
        QCOMPARE(path.last().x(), lastX);
    }

    void ribbonHeights()
    {
        // Band 1 at t = 0 on 100 × 100: amp 7, base 34, lift 3.5.
        QVERIFY(qAbs(auroraPath(auroraBands[0], QSizeF(100, 100), 0)[1].y() - 30.541698) < 1e-6);
        // Band 2 at t = 10 on the hero, at x = 8.
        const QPolygonF hero = auroraPath(auroraBands[1], QSizeF(604, 230), 10);
        // Index 0 is the base point, so index 3 is the third sample: −40 + 2 × 24 = 8.
        QCOMPARE(hero[3].x(), 8.0);
        QVERIFY(qAbs(hero[3].y() - 91.719257) < 1e-6);
    }

    void twinkleStaysInRange()
    {
        const PreviewStar star = previewStars()[0];
        double lowest = 1;
        double highest = 0;
        // Covers 20 seconds, about five periods at the rate of 1.6 radians per second used in
        // starsTwinkle. The 0.01 s step comes close enough to both extremes for the narrow inner
        // bounds.
        for (int i = 0; i < 2000; ++i) {
            const double v = twinkle(star, i * 0.01);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        QVERIFY(lowest >= 0.35 - 1e-12 && lowest < 0.3501);
        QVERIFY(highest <= 1 + 1e-12 && highest > 0.9999);
    }

    void blurRadiusFollowsTheShorterSide()
    {
        // The radius is 0.12 of the shorter side, whichever that is: 0.12 × 230 = 27.6 and 0.12 ×
        // 100 = 12.
        QVERIFY(qAbs(blurRadius(QSizeF(604, 230)) - 27.6) < 1e-9);
        QVERIFY(qAbs(blurRadius(QSizeF(100, 300)) - 12.0) < 1e-9);
    }

    void referenceDate()
    {
        // Milliseconds go in and seconds come out, with the fraction kept. Moments before the
        // reference date are negative.
        QCOMPARE(secondsSinceReferenceDate(978307200000), 0.0);
        QCOMPARE(secondsSinceReferenceDate(978307201500), 1.5);
        QCOMPARE(secondsSinceReferenceDate(0), -978307200.0);
    }

    void sameMomentSamePixels_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("candles");
        QTest::addColumn<bool>("sky");
        QTest::newRow("hero @1x") << qreal(1) << true << true;
        QTest::newRow("hero @2x") << qreal(2) << true << true;
        QTest::newRow("sky only @1.5x") << qreal(1.5) << false << true;
        QTest::newRow("candles only @2x") << qreal(2) << true << false;
    }
    void sameMomentSamePixels()
    {
        QFETCH(qreal, dpr);
        QFETCH(bool, candles);
        QFETCH(bool, sky);
        const double t = 788918400.25;
        // Two separate calls with equal arguments must match exactly, so nothing drawn may depend
        // on the clock, on fresh random numbers or on an earlier call.
        const QImage a = render(QSizeF(604, 230), dpr, t, candles, sky);
        const QImage b = render(QSizeF(604, 230), dpr, t, candles, sky);
        QCOMPARE(a.size(), QSize(qRound(604 * dpr), qRound(230 * dpr)));
        QCOMPARE(a.devicePixelRatio(), dpr);
        QCOMPARE(a.format(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY(a == b);
        // Only the sky depends on time.
        const QImage later = render(QSizeF(604, 230), dpr, t + 0.5, candles, sky);
        // Works both ways: half a second must change some pixel when the sky is drawn, and none
        // when only candles are.
        QCOMPARE(a == later, !sky);
    }

    void candlesInTheirColours()
    {
        const qreal dpr = 2;
        const QSizeF size(680, 300);
        const CandleLayout layout = candleLayout(size);
        // The expected colour is the same with and without the sky, so candles must be painted
        // opaque and over the dimming, not under it.
        for (const bool sky : {false, true}) {
            const QImage image = render(size, dpr, 1000, true, sky);
            for (const CandleShape &c : layout.candles) {
                const QRgb pixel = image.pixel(devicePixel(c.body.center(), dpr));
                QVERIFY2(near(pixel, opaque(c.rising ? rising : falling)),
                         qPrintable(QString::number(pixel, 16)));
            }
        }
    }

    void withoutSkyTheRestIsClear()
    {
        const QImage image = render(QSizeF(680, 300), 1, 1000, true, false);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(image.pixel(679, 299)), 0);
        // Between two candles, above all wicks.
        QCOMPARE(qAlpha(image.pixel(340, 5)), 0);
        // A new QImage holds uninitialised memory, so even a picture with nothing in it has to be
        // cleared. Every pixel must be exactly zero.
        const QImage nothing = render(QSizeF(200, 100), 1, 1000, false, false);
        for (int y = 0; y < nothing.height(); ++y)
            for (int x = 0; x < nothing.width(); ++x)
                QCOMPARE(nothing.pixel(x, y), 0u);
    }

    void skyIsOpaqueDarkAndDimmed()
    {
        const QImage image = render(QSizeF(604, 230), 1, 5000, false, true);
        // The maximum is taken over single channels, not over grey, so one strong channel is
        // enough to break the limit. That limit is qRound(198.9) + 1 = 200, so 199 still passes.
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(qAlpha(p), 255);
                brightest = std::max({brightest, qRed(p), qGreen(p), qBlue(p)});
            }
        }
        // Nothing reaches full white: stars peak at 0.85 opacity under the 0.22 dimming.
        QVERIFY(brightest < qRound(0.78 * 255) + 1);
        // An almost black sky would meet the upper limit too; this makes sure that something
        // bright was drawn.
        QVERIFY(brightest > 100);
        // The bottom edge, far from the ribbons: about the dimmed base colour.
        const QRgb corner = image.pixel(2, 229);
        QVERIFY(qBlue(corner) >= qRed(corner));
        QVERIFY(qBlue(corner) < 40);
    }

    void starsTwinkle()
    {
        const QSizeF size(604, 230);
        const qreal dpr = 2;
        // The largest star, at its brightest and at its dimmest.
        const PreviewStar *largest = &previewStars()[0];
        for (const PreviewStar &s : previewStars())
            if (s.size > largest->size)
                largest = &s;
        // Solves 1.6 × t + phase = π/2 for the peak, and 3π/2 for the trough. With phase 0 these
        // are about 0.98 s and 2.95 s; a larger phase may give a negative time.
        const double bright = (M_PI / 2 - largest->phase) / 1.6;
        const double dim = (3 * M_PI / 2 - largest->phase) / 1.6;
        // A star's position is a fraction of the canvas and marks its top left corner, while its
        // size is in points, so half the size leads to the centre.
        const QPointF centre(largest->x * size.width() + largest->size / 2,
                             largest->y * size.height() + largest->size / 2);
        const QPoint at = devicePixel(centre, dpr);
        // Compare against the same moment's sky without the star's contribution nearby:
        // brightness at the star's centre rises with its twinkle.
        const QRgb high = render(size, dpr, bright, false, true).pixel(at);
        const QRgb low = render(size, dpr, dim, false, true).pixel(at);
        // The ribbons also move between the two moments, so the wide margin of 60 grey levels asks
        // for more than a slight change.
        QVERIFY(qGray(high) > qGray(low) + 60);
    }
};

// The pixel tests need the application object this macro creates before it runs the slots.
QTEST_MAIN(TestPreviewCanvas)
#include "test_previewcanvas.moc"
