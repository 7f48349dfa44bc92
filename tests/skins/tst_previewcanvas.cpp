/*
 * Checks the functions that lay out and paint a candle chart over a night sky of blurred ribbons
 * and twinkling stars. The geometry tests compare layouts and paths with worked-out numbers; the
 * render tests read pixels back and check colour, opacity, repeatability and use from several
 * threads. straightforwardDrawing() is a slow second painter fed by the same geometry functions,
 * so comparing against it exposes differences in painting, not mistakes in the shared layout. Time
 * is passed in as seconds, so the moments drawn do not depend on the clock.
 */
#include "app/skins/previewcanvas.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <thread>
#include <vector>

using namespace PreviewCanvas;

namespace {

// Turns channel fractions from 0 to 1 into an 8-bit colour with alpha 255, so near() also demands
// an opaque pixel.
QRgb opaque(const double (&rgb)[3])
{
    return qRgb(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255));
}

// Alpha counts like the colours. The default tolerance of one step absorbs rounding when colours
// are blended or converted.
bool near(QRgb a, QRgb b, int tolerance = 1)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Truncates instead of rounding, because pixel n covers n up to n + 1: 10.7 points at a ratio of 2
// is 21.4, which lies in pixel 21.
QPoint devicePixel(QPointF point, qreal dpr)
{
    return QPoint(int(point.x() * dpr), int(point.y() * dpr));
}

// The sky and candles drawn the plain way, at full resolution: ribbons on their own transparent
// layer blurred with an exact Gaussian, stars as painter ellipses, then the 0.22 black fill.
// Its int pixel indices stay far below INT_MAX (a window-sized image, times 4 channels).
// NOLINTBEGIN(bugprone-misplaced-widening-cast)
QImage straightforwardDrawing(QSizeF size, double t)
{
    const int w = int(size.width());
    const int h = int(size.height());
    const double sigma = blurRadius(size);
    // The layer is wider than the canvas by three sigma on each side, so ribbon parts just outside
    // the canvas still bleed into it. For 302 × 115, sigma is 13.8 and the pad 42, giving a layer
    // of 386 × 199.
    const int pad = int(std::ceil(3 * sigma));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(0.03f, 0.03f, 0.07f));

    QImage layer(w + 2 * pad, h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer's pixels are read. The translation
        // puts the canvas origin at (pad, pad), and the blur's second pass undoes it.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(pad, pad);
        for (const AuroraBand &band : auroraBands) {
            p.setPen(
                QPen(QColor::fromRgbF(float(band.red), float(band.green), float(band.blue), 0.55f),
                     0.16 * size.height(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPolyline(auroraPath(band, size, t));
        }
    }
    const int reach = int(std::ceil(3 * sigma));
    // One-dimensional Gaussian weights from −reach to +reach, 85 of them for a reach of 42.
    // Dividing by their total makes them sum to 1, so the cut-off tails do not darken the result.
    std::vector<double> kernel(std::size_t(2 * reach + 1));
    double total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += kernel[std::size_t(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
    for (double &k : kernel)
        k /= total;
    const int lw = layer.width();
    const int lh = layer.height();
    // Both passes keep doubles, so rounding happens once, when the final pixel is written.
    std::vector<double> a(std::size_t(lw * lh * 4)), b(a.size());
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
            // For this format pixel() returns the stored premultiplied values, which is what a
            // blur must average: straight colours would let clear pixels weigh in with a colour of
            // their own.
            const QRgb px = layer.pixel(x, y);
            const int channels[4] = {qRed(px), qGreen(px), qBlue(px), qAlpha(px)};
            for (int c = 0; c < 4; ++c)
                a[std::size_t((y * lw + x) * 4 + c)] = channels[c];
        }
    // Horizontal pass, over every row of the layer including the padding, since the vertical pass
    // reads those rows too. Samples beyond the left or right edge count as transparent.
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -reach; k <= reach; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < lw)
                        sum +=
                            kernel[std::size_t(k + reach)] * a[std::size_t((y * lw + xx) * 4 + c)];
                }
                b[std::size_t((y * lw + x) * 4 + c)] = sum;
            }
    // Vertical pass, only for pixels of the canvas, shifted by the pad. A Gaussian splits into
    // these two passes, so a pixel costs 2 × 85 samples instead of 85 × 85.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double out[4] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const int yy = y + pad + k;
                if (yy < 0 || yy >= lh)
                    continue;
                for (int c = 0; c < 4; ++c)
                    out[c] += kernel[std::size_t(k + reach)]
                        * b[std::size_t((yy * lw + x + pad) * 4 + c)];
            }
            // Premultiplied source over the opaque base.
            const QRgb base = image.pixel(x, y);
            // The blurred colour already carries its alpha, so only the base is scaled. Where the
            // ribbons leave an alpha of 140, the base keeps about 0.45 of itself; where they leave
            // none, it stays as it was.
            const double keep = 1 - out[3] / 255.0;
            image.setPixel(x, y,
                           qRgb(qRound(out[0] + qRed(base) * keep),
                                qRound(out[1] + qGreen(base) * keep),
                                qRound(out[2] + qBlue(base) * keep)));
        }

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const PreviewStar &star : previewStars()) {
        p.setBrush(QColor::fromRgbF(1, 1, 1, float(twinkle(star, t) * 0.85)));
        // A star's x and y are fractions of the canvas and give the top left corner of its
        // ellipse, not its centre; its size is in points.
        p.drawEllipse(QRectF(star.x * size.width(), star.y * size.height(), star.size, star.size));
    }
    // The order matters: the black fill dims ribbons and stars to 0.78, and the candles come after
    // it so that they keep their full colour.
    p.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgbF(0, 0, 0, 0.22f));
    const CandleLayout layout = candleLayout(size);
    for (const CandleShape &c : layout.candles) {
        const QColor colour = c.rising ? QColor::fromRgbF(0.149f, 0.651f, 0.604f)
                                       : QColor::fromRgbF(0.937f, 0.325f, 0.314f);
        p.setPen(QPen(colour, layout.wickWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c.wick);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(c.body, 1.5, 1.5);
    }
    return image;
}
// NOLINTEND(bugprone-misplaced-widening-cast)

} // namespace

// The class has no members, so its tests share no state and each can run alone.
class TestPreviewCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candleGeometryOnAHundredPointCanvas()
    {
        const CandleLayout layout = candleLayout(QSizeF(100, 100));
        QCOMPARE(layout.margin, 6.0);
        // The 34 candles share the width between the margins: (100 − 2 × 6) / 34 = 2.588235. The
        // body takes 0.64 of that step, 1.656471.
        QVERIFY(qAbs(layout.step - 2.588235) < 1e-6);
        QCOMPARE(layout.wickWidth, 1.0); // 0.08 × step is below the 1-point minimum
        QVERIFY(qAbs(layout.bodyWidth - 1.656471) < 1e-6);
        QCOMPARE(layout.candles.size(), std::size_t(34));

        const CandleShape &first = layout.candles.front();
        // Each candle stands in the middle of its step: 6 + 2.588235 / 2 = 7.294118. The last one
        // mirrors it at 100 − 7.294118 = 92.705882.
        QVERIFY(qAbs(first.wick.x1() - 7.294118) < 1e-6);
        QCOMPARE(first.wick.x1(), first.wick.x2());
        QVERIFY(qAbs(first.wick.y1() - 39.754853) < 1e-5); // (1 − high) × H
        QVERIFY(qAbs(first.wick.y2() - 47.072851) < 1e-5); // (1 − low) × H
        // Values grow upwards while y grows downwards, so the top of a rising body is its close.
        // The body ends at 42.284768 + 2.715232 = 45, within the wick's span of 39.75 to 47.07.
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

    void flatCandleRisesWithAMinimumBody()
    {
        PreviewCandles flat{};
        // The first two values are equal, so the body would have no height. It must count as
        // rising and get the minimum of 2 points, added downwards: the top stays at (1 − 0.5) ×
        // 200 = 100.
        for (PreviewCandle &c : flat)
            c = {0.5, 0.5, 0.6, 0.4};
        const CandleLayout layout = candleLayout(QSizeF(300, 200), flat);
        for (const CandleShape &c : layout.candles) {
            QVERIFY(c.rising);
            QCOMPARE(c.body.height(), 2.0);
            QCOMPARE(c.body.top(), 100.0);
        }
    }

    // Points run from x = −40 in steps of 24 for as long as x is at most width + 40, with one
    // extra starting point. For 100 the limit is 140 and the last point 128: eight steps on the
    // grid plus one makes 9. For 16 the limit of 56 is itself a grid point and must be included.
    void ribbonPath_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("lastX");
        QTest::newRow("100 wide") << 100.0 << 9 << 128.0;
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
        // The path starts on the band's base line, 0.34 of the height, and its second point has
        // the same x. The loop below therefore checks spacing only from index 2.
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
        // Indexes 0 and 1 both lie at −40, so index 3 is −40 + 2 × 24 = 8.
        QCOMPARE(hero[3].x(), 8.0);
        QVERIFY(qAbs(hero[3].y() - 91.719257) < 1e-6);
    }

    void twinkleStaysInRange()
    {
        const PreviewStar star = previewStars()[0];
        double lowest = 1;
        double highest = 0;
        // Twenty seconds in steps of 0.01. At the 1.6 radians per second that starsTwinkle()
        // relies on, that is about five cycles, sampled finely enough to land very near both
        // extremes.
        for (int i = 0; i < 2000; ++i) {
            const double v = twinkle(star, i * 0.01);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // Each pair checks that the range is kept and that its end is really reached, so a
        // constant brightness would fail.
        QVERIFY(lowest >= 0.35 - 1e-12 && lowest < 0.3501);
        QVERIFY(highest <= 1 + 1e-12 && highest > 0.9999);
    }

    void blurRadiusFollowsTheShorterSide()
    {
        // The radius is 0.12 of the shorter side: 230 gives 27.6, and the tall canvas takes its
        // width of 100, giving 12.
        QVERIFY(qAbs(blurRadius(QSizeF(604, 230)) - 27.6) < 1e-9);
        QVERIFY(qAbs(blurRadius(QSizeF(100, 300)) - 12.0) < 1e-9);
    }

    void referenceDate()
    {
        // Milliseconds go in and seconds come out, fractions kept: 1500 ms past the reference is
        // 1.5, and earlier moments are negative.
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
        const QImage a = render(QSizeF(604, 230), dpr, t, candles, sky);
        // Drawn twice with equal arguments and compared exactly, so anything kept between calls
        // must not change a single pixel.
        const QImage b = render(QSizeF(604, 230), dpr, t, candles, sky);
        QCOMPARE(a.size(), QSize(qRound(604 * dpr), qRound(230 * dpr)));
        QCOMPARE(a.devicePixelRatio(), dpr);
        QCOMPARE(a.format(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY(a == b);
        // Only the sky depends on time.
        const QImage later = render(QSizeF(604, 230), dpr, t + 0.5, candles, sky);
        // Works both ways: with a sky the later picture must differ, and with candles alone it
        // must be identical.
        QCOMPARE(a == later, !sky);
    }

    void rendersAlikeFromSeveralThreads()
    {
        // Sizes take turns, so threads build and share the per-size candle layers at once.
        const QSizeF sizes[] = {{604, 230}, {300, 120}, {604, 230}, {450, 200}, {300, 120}};
        // Sized before the threads start, so each one writes its own element and the vector never
        // moves under them. Ten pictures go round the five entries twice.
        std::vector<QImage> images(std::size(sizes) * 2);
        {
            // Leaving this block joins the threads, so all pictures are finished before they are
            // compared below.
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < images.size(); ++i)
                threads.emplace_back([&, i] {
                    // The index is captured by value, because the loop goes on changing it while
                    // the threads run.
                    images[i] = render(sizes[i % std::size(sizes)], 2, 4242.0, true, true);
                });
        }
        for (std::size_t i = 0; i < images.size(); ++i)
            QVERIFY(images[i] == render(sizes[i % std::size(sizes)], 2, 4242.0, true, true));
    }

    void candlesInTheirColours()
    {
        const qreal dpr = 2;
        const QSizeF size(680, 300);
        const CandleLayout layout = candleLayout(size);
        // The same colours are expected over a clear background and over the sky, which proves
        // that the sky's dimming does not reach the candles.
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
        // With both parts off every pixel must be zero. A new QImage holds undefined data, so
        // reading them all would reveal a buffer that was not cleared.
        const QImage nothing = render(QSizeF(200, 100), 1, 1000, false, false);
        for (int y = 0; y < nothing.height(); ++y)
            for (int x = 0; x < nothing.width(); ++x)
                QCOMPARE(nothing.pixel(x, y), 0u);
    }

    void skyIsOpaqueDarkAndDimmed()
    {
        const QImage image = render(QSizeF(604, 230), 1, 5000, false, true);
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
        // The lower bound keeps an all but black sky from passing.
        QVERIFY(brightest > 100);
        // The bottom edge, far from the ribbons: about the dimmed base colour.
        const QRgb corner = image.pixel(2, 229);
        // The base's blue is about 0.07 × 0.78 × 255 = 14 and its red about 6, so 40 leaves room
        // for a little ribbon glow.
        QVERIFY(qBlue(corner) >= qRed(corner));
        QVERIFY(qBlue(corner) < 40);
    }

    // The fast drawing (small blurred layer, dimming folded into the colours, stars blended
    // directly) looks like the plain one.
    void matchesAStraightforwardDrawing()
    {
        // Small enough for the plain drawing's per-pixel blur to stay affordable.
        const QSizeF size(302, 115);
        for (const double t : {0.0, 788918400.5}) {
            const QImage fast = render(size, 1, t, true, true);
            const QImage plain = straightforwardDrawing(size, t);
            double sum = 0;
            int worst = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x) {
                    const QRgb a = fast.pixel(x, y);
                    const QRgb b = plain.pixel(x, y);
                    for (const int d : {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                        qAbs(qBlue(a) - qBlue(b))}) {
                        sum += d;
                        worst = std::max(worst, d);
                    }
                }
            const double mean = sum / (plain.width() * plain.height() * 3);
            // The mean limits an overall tint and the worst case a local error. Over 302 × 115 × 3
            // channels, one value that is 200 off would add only 0.002 to the mean.
            QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
            QVERIFY2(worst < 24, qPrintable(QString::number(worst)));
        }
    }

    // The sky is drawn small for the scene graph's linear filter to stretch; skyAt() samples it
    // as the painter's own bilinear stretch does, pixel centre to pixel centre (the painter's
    // fixed-point filter rounds up to three steps apart).
    void skyStretchedAsALinearFilterSamples_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void skyStretchedAsALinearFilterSamples()
    {
        QFETCH(qreal, dpr);
        // Without candles the overlay holds only stars, so wherever it is clear the sky can be
        // compared by itself.
        const Layers sky = layers(QSizeF(604, 230), dpr, 4242.0, false, true);
        QVERIFY(!sky.sky.isNull());
        QVERIFY(sky.sky.width() * 4 < sky.overlay.width());
        // The source rectangle must stay within the small image, or the stretch would sample
        // beyond its edges.
        QVERIFY(QRectF(QPointF(0, 0), sky.sky.size()).contains(sky.skySource));
        QImage picture(sky.overlay.size(), QImage::Format_RGB32);
        {
            // The inner block ends the painter before its picture is read. The smooth transform
            // hint selects bilinear filtering; without it the painter would repeat the nearest
            // pixel.
            QPainter p(&picture);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), picture.size()), sky.sky, sky.skySource);
        }
        int worst = 0;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3) {
                if (qAlpha(sky.overlay.pixel(x, y)) != 0)
                    continue; // a star
                const QRgb a = picture.pixel(x, y);
                const QRgb b = skyAt(sky, x, y);
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                  qAbs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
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
        // The twinkle is a sine of 1.6 × t + phase, so solving for π/2 gives its peak and for 3π/2
        // its lowest point, about 1.96 seconds later. A negative time is possible here.
        const double bright = (M_PI / 2 - largest->phase) / 1.6;
        const double dim = (3 * M_PI / 2 - largest->phase) / 1.6;
        // Half the size is added because the star's position is its top left corner.
        const QPointF centre(largest->x * size.width() + largest->size / 2,
                             largest->y * size.height() + largest->size / 2);
        const QPoint at = devicePixel(centre, dpr);
        // Compare against the same moment's sky without the star's contribution nearby:
        // brightness at the star's centre rises with its twinkle.
        const QRgb high = render(size, dpr, bright, false, true).pixel(at);
        const QRgb low = render(size, dpr, dim, false, true).pixel(at);
        // The star's opacity swings from 0.85 to about 0.30. Over a near-black sky that is roughly
        // 0.55 × 0.78 × 255 = 110 steps, so 60 leaves room for the ribbons having moved between
        // the two moments.
        QVERIFY(qGray(high) > qGray(low) + 60);
    }
};

QTEST_MAIN(TestPreviewCanvas)
#include "tst_previewcanvas.moc"
