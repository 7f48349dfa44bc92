/*
 * Shows the skin preview in a real window and checks when it animates, when it stands still and
 * which pixels it puts on screen. Each test gets a new window from the QML fixture, changes one
 * condition, waits for the animation to stop or resume, and then watches the tick counter or grabs
 * the window. Pictures are compared with ones rendered directly for the same size, pixel ratio and
 * time, so the preview has to be held still before its time is read. The motion setting comes from
 * a fake portal on the session bus or from a fixed override.
 */
#include "app/skins/skinpreview.h"
#include "platform/motion/reducemotion.h"
#include "tests/platform/motion/fakeportal.h"

#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Long enough for a ticking preview to draw a dozen frames.
constexpr int stillWindowMs = 300;

} // namespace

class TestSkinPreview : public QObject
{
    Q_OBJECT

private:
    // The window owns the whole item tree. The preview pointer below only looks into that tree and
    // is valid from init() to cleanup().
    std::unique_ptr<QQuickView> m_view;
    SkinPreview *m_preview = nullptr;

    // Gives null when no item has that object name, so callers check the result before using it.
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        return m_view->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
    }

    // Ticks do not move while the window keeps rendering.
    void verifyStill()
    {
        // This check does not wait, so callers first let the animation stop. A failed check
        // returns from this helper only: the test is marked as failed, but its caller carries on.
        QVERIFY(!m_preview->animating());
        const qint64 before = m_preview->ticks();
        // The spy also catches a change that leaves the counter where it was, which comparing the
        // two values alone would miss.
        QSignalSpy ticked(m_preview, &SkinPreview::ticksChanged);
        QTest::qWait(stillWindowMs);
        QCOMPARE(m_preview->ticks(), before);
        QCOMPARE(ticked.count(), 0);
    }

    // The window's top left shows expected, up to the step or two by which texture sampling
    // may round differently.
    void verifyShows(const QImage &expected)
    {
        // The grab is in device pixels, as is the expected picture, so the crop lines up at any
        // pixel ratio. RGB32 leaves alpha out of the comparison.
        const QImage shown = m_view->grabWindow()
                                 .copy(QRect(QPoint(0, 0), expected.size()))
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                // Keeps the largest difference of a single channel over the whole picture. (10,
                // 20, 30) against (11, 20, 28) gives 2, which still passes.
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                  qAbs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    // Waits for the animation to start and then for five more ticks. One late tick from before a
    // stop is therefore not taken for running.
    void verifyTicking()
    {
        QTRY_VERIFY(m_preview->animating());
        const qint64 before = m_preview->ticks();
        QTRY_VERIFY(m_preview->ticks() >= before + 5);
    }

private Q_SLOTS:
    void init()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->setSource(QUrl::fromLocalFile(
            QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/skins/data/hero.qml")));
        // The check for an empty list keeps first() from being called when there are no errors to
        // report.
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString()
                                                       : m_view->errors().first().toString()));
        m_preview = m_view->rootObject()->findChild<SkinPreview *>(QStringLiteral("preview"));
        QVERIFY(m_preview);
        m_view->show();
        // A window that is not exposed does not render, so the tests begin only once it is.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        // Destroying the window destroys the preview with it, so the pointer is dropped first.
        m_preview = nullptr;
        m_view.reset();
    }

    void defaults()
    {
        // This preview has no parent and no window, unlike the one from the fixture, so the values
        // are the type's own and not set by QML.
        SkinPreview preview;
        QVERIFY(preview.candles());
        QVERIFY(preview.sky());
        QVERIFY(!preview.paused());
        QCOMPARE(preview.ticks(), 0);
        QVERIFY(!preview.animating()); // in no window
        // Taking no mouse button is what lets a click pass through to the item behind, as
        // clicksGoToWhatLiesBehind() checks with a real click.
        QCOMPARE(preview.acceptedMouseButtons(), Qt::NoButton);
    }

    void animatesWhenShown() { verifyTicking(); }

    void holdsStill_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        // Each row changes one property of one item, either the preview itself or the item around
        // it. The second kind shows that the preview also notices what happens to its parent.
        QTest::newRow("paused") << "preview" << QByteArray("paused") << QVariant(true);
        QTest::newRow("without sky") << "preview" << QByteArray("sky") << QVariant(false);
        QTest::newRow("hidden") << "preview" << QByteArray("visible") << QVariant(false);
        QTest::newRow("hidden parent") << "wrapper" << QByteArray("visible") << QVariant(false);
        QTest::newRow("transparent parent") << "wrapper" << QByteArray("opacity") << QVariant(0.0);
        QTest::newRow("scrolled out of view") << "wrapper" << QByteArray("y") << QVariant(420.0);
        QTest::newRow("no size") << "wrapper" << QByteArray("height") << QVariant(0.0);
    }
    void holdsStill()
    {
        QFETCH(QString, objectName);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        // The preview must be seen running first. Otherwise one that never started would pass the
        // stillness check below.
        verifyTicking();
        QQuickItem *target = item(objectName.toLatin1().constData());
        QVERIFY(target);
        // The value is read before it is changed, so the restore brings back what the fixture had,
        // such as the real height after it was set to 0.
        const QVariant old = target->property(property.constData());
        QVERIFY(target->setProperty(property.constData(), value));
        // The stop may take a moment to arrive, so this waits; verifyStill() then expects it to
        // have happened.
        QTRY_VERIFY(!m_preview->animating());
        verifyStill();
        // Undoing it resumes the animation.
        QVERIFY(target->setProperty(property.constData(), old));
        verifyTicking();
    }

    void reduceMotionHoldsStillAndFollowsLive()
    {
        FakePortal portal(true);
        QVERIFY(portal.start());
        // With -1 the setting follows the portal. The override test below passes 1 and 0 instead,
        // which fix it on or off.
        ReduceMotion motion(-1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        // Waits until the portal has been asked at least once, so the changes made below meet a
        // source that is already connected to it.
        QTRY_VERIFY(portal.reads() >= 1);
        // The spy exists before the source is attached, and one signal is expected after the
        // portal changes. Attaching a source that reports the same value as before must therefore
        // send none.
        QSignalSpy changed(m_preview, &SkinPreview::reduceMotionChanged);
        m_preview->setReduceMotionSource(&motion);
        QVERIFY(!m_preview->reduceMotion());
        verifyTicking();

        portal.setAnimationsEnabled(false);
        QTRY_VERIFY(m_preview->reduceMotion());
        QCOMPARE(changed.count(), 1);
        verifyStill();

        portal.setAnimationsEnabled(true);
        QTRY_VERIFY(!m_preview->reduceMotion());
        verifyTicking();
    }

    void reduceMotionOverride()
    {
        // No portal is started in this test, so the answer can come only from the fixed value.
        ReduceMotion on(1, QDBusConnection::sessionBus(), FakePortal::serviceName());
        verifyTicking();
        m_preview->setReduceMotionSource(&on);
        QVERIFY(m_preview->reduceMotion());
        verifyStill();
        ReduceMotion off(0, QDBusConnection::sessionBus(), FakePortal::serviceName());
        // The second source replaces the first while both are alive. Both are locals and end with
        // this function, before cleanup() destroys the preview.
        m_preview->setReduceMotionSource(&off);
        verifyTicking();
    }

    void minimizedWindowCostsNothing()
    {
        verifyTicking();
        // The items stay visible in a minimized window, so the preview has to react to the state
        // of the window and not just to its own visibility.
        m_view->showMinimized();
        QTRY_VERIFY(!m_preview->animating());
        verifyStill();
        m_view->showNormal();
        verifyTicking();
    }

    void hiddenWindowCostsNothing()
    {
        verifyTicking();
        m_view->hide();
        QTRY_VERIFY(!m_preview->animating());
        verifyStill();
        m_view->show();
        // After show() the window must be exposed again before ticks can be expected.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        verifyTicking();
    }

    void stillFrameStaysTheSame()
    {
        verifyTicking();
        // Pausing comes before the first grab; a frame drawn between the two grabs would otherwise
        // make them differ.
        m_preview->setPaused(true);
        QTRY_VERIFY(!m_preview->animating());
        const QRect heroArea(0, 0, 604, 230);
        const QImage first = m_view->grabWindow().copy(heroArea);
        QTest::qWait(stillWindowMs);
        const QImage second = m_view->grabWindow().copy(heroArea);
        // Two failed grabs would be two null images, which compare equal, so the first is checked
        // on its own.
        QVERIFY(!first.isNull());
        QVERIFY(first == second);
        m_preview->setPaused(false);
        verifyTicking();
        // Grabs again until the picture differs. This proves that the equality above came from the
        // pause and not from a picture that never changes.
        QTRY_VERIFY(m_view->grabWindow().copy(heroArea) != first);
    }

    void showsTheRenderedPicture()
    {
        verifyTicking();
        // While paused the preview keeps its frame time, so the picture rendered below and the one
        // in the window belong to the same moment.
        m_preview->setPaused(true);
        QTRY_VERIFY(!m_preview->animating());
        const qreal dpr = m_view->effectiveDevicePixelRatio();
        // The size is in logical units and the ratio turns it into pixels: 604 by 230 at a ratio
        // of 2 gives a picture of 1208 by 460.
        const QImage expected =
            SkinPreview::render(m_preview->size(), dpr, m_preview->frameTime(), true, true)
                .convertToFormat(QImage::Format_RGB32);
        verifyShows(expected);
    }

    void stillPictureIsTheRenderedOne_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QSizeF>("resizedTo");
        // A default QSizeF counts as empty, which the test reads as "do not resize".
        QTest::newRow("square") << 0.0 << QSizeF();
        QTest::newRow("rounded") << 24.0 << QSizeF();
        QTest::newRow("square, resized") << 0.0 << QSizeF(500, 180);
        QTest::newRow("rounded, resized") << 24.0 << QSizeF(500, 180);
    }

    // A still picture (the candles alone, drawn ahead of the frame that shows it) is exactly
    // the rendered one, also at a size it takes after it was first asked for.
    void stillPictureIsTheRenderedOne()
    {
        QFETCH(qreal, radius);
        QFETCH(QSizeF, resizedTo);
        verifyTicking();
        m_preview->setCornerRadius(radius);
        // Turning the sky off also stops the ticks, so no pause is needed here.
        m_preview->setSky(false);
        QTRY_VERIFY(!m_preview->animating());
        if (!resizedTo.isEmpty()) {
            QQuickItem *wrapper = item("wrapper");
            QVERIFY(wrapper);
            // Gives the preview time to ask for its picture at the old size. Resizing at once
            // would skip the case where a picture already under way no longer fits.
            QTest::qWait(50);
            wrapper->setSize(resizedTo);
            // The preview must take the new size at once, since the expected picture below is
            // rendered from it.
            QCOMPARE(m_preview->size(), resizedTo);
        }
        const qreal dpr = m_view->effectiveDevicePixelRatio();
        QImage picture =
            SkinPreview::render(m_preview->size(), dpr, m_preview->frameTime(), true, false);
        // Rounds the picture in place. The radius is logical like the size, so the ratio is passed
        // along.
        SkinPreview::roundCorners(picture, dpr, radius);
        // The painter honours the ratio of an image. Left at 2, the picture would be drawn at half
        // its width and height on a target whose ratio is 1.
        picture.setDevicePixelRatio(1);
        QImage expected(picture.size(), QImage::Format_RGB32);
        // The window's own colour is put underneath, because it shows through the cleared corners.
        expected.fill(m_view->color());
        {
            // The block ends the painter before the image is read.
            QPainter painter(&expected);
            painter.drawImage(0, 0, picture);
        }
        verifyShows(expected);
    }

    void roundsItsOwnCorners_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    // Transparent outside the rounded shape, untouched inside it, partly covered on the arc.
    void roundsItsOwnCorners()
    {
        QFETCH(qreal, dpr);
        const QSizeF size(604, 230);
        const qreal radius = 24;
        const QImage square = SkinPreview::render(size, dpr, 788918400.0, true, true);
        // The copy shares its pixels with the square picture until roundCorners() writes to it.
        // The square one then stays as drawn for the comparisons below.
        QImage rounded = square;
        SkinPreview::roundCorners(rounded, dpr, radius);
        QCOMPARE(rounded.size(), square.size());
        const int w = rounded.width(), h = rounded.height();
        // The radius in device pixels: 24 at 1x, 48 at 2x. On the diagonal the arc lies r - r/√2
        // in from the corner, 7.03 for 24; cut to 7 and less 2, that tests pixel (5, 5). For 48 it
        // is pixel (12, 12).
        const int r = qRound(radius * dpr);
        // The far corner pixels and the pixel just outside the arc on the diagonal.
        const int off = int(r - r / std::sqrt(2.0)) - 2;
        for (const QPoint p :
             {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
              QPoint(off, off), QPoint(w - 1 - off, h - 1 - off)})
            QCOMPARE(qAlpha(rounded.pixel(p)), 0);
        // Inside the shape (the middle, the straight edges) every pixel stays as drawn.
        for (const QPoint p : {QPoint(w / 2, h / 2), QPoint(r, 0), QPoint(0, r),
                               QPoint(w / 2, h - 1), QPoint(w - 1, h / 2), QPoint(r + 1, r + 1)})
            QCOMPARE(rounded.pixel(p), square.pixel(p));
        // The arc is antialiased: some pixels there are neither cleared nor untouched.
        int partial = 0;
        // Only the top left corner square is counted, since the arc lies within its r by r pixels.
        for (int y = 0; y < r; ++y) {
            for (int x = 0; x < r; ++x) {
                const int a = qAlpha(rounded.pixel(x, y));
                partial += a > 0 && a < 255 ? 1 : 0;
            }
        }
        // The quarter arc has to leave at least r partly covered pixels, 24 at 1x and 48 at 2x. A
        // hard cut would leave none.
        QVERIFY(partial >= r);
        // Square corners are left alone.
        QImage same = square;
        SkinPreview::roundCorners(same, dpr, 0);
        QVERIFY(same == square);
    }

    // The parts handed to the scene graph (the sky drawn only over the pixels the shape covers
    // whole, the rounded edge in the overlay) compose to the rounded picture.
    void frameLayersComposeToTheRoundedPicture()
    {
        QFETCH(qreal, dpr);
        const QSizeF size(604, 230);
        const qreal radius = 24;
        const double t = 788918400.0;
        QImage expected = SkinPreview::render(size, dpr, t, true, true);
        SkinPreview::roundCorners(expected, dpr, radius);
        // Size, ratio, time and radius are the same as for the expected picture, so a difference
        // can come only from splitting it into layers.
        const PreviewCanvas::Layers layers =
            SkinPreview::frameLayers(size, dpr, t, true, true, radius);
        QCOMPARE(layers.overlay.size(), expected.size());
        // Where the sky is not drawn (alpha below 255 in the rounded picture), the overlay alone
        // is the picture; elsewhere the overlay over the stretched sky is. The edge samples the
        // sky exactly, the painter's fixed-point filter up to three steps apart.
        const QImage composed = PreviewCanvas::compose(layers);
        int worstEdge = 0;
        int worstInside = 0;
        int edgePixels = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb e = expected.pixel(x, y);
                // The pixels fall into two groups by the alpha of the expected picture, and each
                // group has its own limit, because the two are put together in different ways.
                const bool edge = qAlpha(e) < 255;
                const QRgb a = edge ? layers.overlay.pixel(x, y) : composed.pixel(x, y);
                const int d = std::max({qAbs(qRed(a) - qRed(e)), qAbs(qGreen(a) - qGreen(e)),
                                        qAbs(qBlue(a) - qBlue(e)), qAbs(qAlpha(a) - qAlpha(e))});
                (edge ? worstEdge : worstInside) = std::max(edge ? worstEdge : worstInside, d);
                edgePixels += edge ? 1 : 0;
            }
        }
        // Without a single edge pixel the worst edge difference would stay 0 and the next check
        // would pass without having tested anything.
        QVERIFY(edgePixels > 0);
        QVERIFY2(worstEdge <= 3, qPrintable(QString::number(worstEdge)));
        // Inside the shape both pictures are built by the same steps, so here not even one step of
        // difference is allowed.
        QCOMPARE(worstInside, 0);
        // No sky pixel is ever drawn outside the shape: the overlay there is clear.
        QCOMPARE(layers.overlay.pixel(0, 0), 0u);
    }

    // Qt Test finds a test's rows by the _data suffix, so this borrows the 1x and 2x rows of the
    // corner test.
    void frameLayersComposeToTheRoundedPicture_data() { roundsItsOwnCorners_data(); }

    void showsRoundedCornersOverWhatLiesBehind()
    {
        m_preview->setPaused(true);
        m_preview->setCornerRadius(24);
        QTRY_VERIFY(!m_preview->animating());
        // The animation flag can fall before the rounded frame is on screen, so the window gets a
        // little time to draw it.
        QTest::qWait(100);
        const QImage shown = m_view->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QColor behind = m_view->color();
        const qreal dpr = m_view->effectiveDevicePixelRatio();
        QCOMPARE(QColor(shown.pixel(0, 0)), behind);
        // The last pixel inside the far corner: (603, 229) at 1x and (1207, 459) at 2x.
        QCOMPARE(QColor(shown.pixel(qRound(604 * dpr) - 1, qRound(230 * dpr) - 1)), behind);
        // The middle must differ from the background, or a preview that draws nothing would pass
        // the two corner checks.
        QVERIFY(QColor(shown.pixel(qRound(302 * dpr), qRound(115 * dpr))) != behind);
    }

    void clicksGoToWhatLiesBehind()
    {
        // The point lies well inside the preview. The root item counts the click, so the count
        // rises only if the preview let it through.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(300, 100));
        QTRY_COMPARE(m_view->rootObject()->property("clicks").toInt(), 1);
    }

    void hiddenFromAccessibility()
    {
        // What assistive technology reads from an item; the preview opts out without being told.
        QQmlExpression ignored(qmlContext(m_preview), m_preview,
                               QStringLiteral("Accessible.ignored"));
        QCOMPARE(ignored.evaluate(), QVariant(true));
        // A sibling item must still answer false. Otherwise an expression that gives true for
        // everything would satisfy the check above.
        QQmlExpression label(qmlContext(m_preview), m_view->rootObject(),
                             QStringLiteral("children[1].Accessible.ignored"));
        QCOMPARE(label.evaluate(), QVariant(false));
    }
};

QTEST_MAIN(TestSkinPreview)
#include "tst_skinpreview.moc"
