#include "app/skins/skinpreview.h"

#include "app/skins/previewcanvas.h"
#include "platform/motion/reducemotion.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>

namespace {

constexpr qint64 frameIntervalNs = 1'000'000'000 / 60;
// A frame that comes this early still counts as the next one, so a 60 Hz display is followed
// frame by frame despite jitter.
constexpr qint64 frameSlackNs = 3'000'000;

double now()
{
    return PreviewCanvas::secondsSinceReferenceDate(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

SkinPreview::SkinPreview(QQuickItem *parent) : QQuickItem(parent), m_t(now())
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
    m_clock.start();
    m_throttle.setSingleShot(true);
    m_throttle.setTimerType(Qt::PreciseTimer);
    connect(&m_throttle, &QTimer::timeout, this, &SkinPreview::tick);
    setReduceMotionSource(nullptr);
}

SkinPreview::~SkinPreview() = default;

void SkinPreview::componentComplete()
{
    QQuickItem::componentComplete();
    setAccessibilityIgnored();
    reevaluate();
}

void SkinPreview::setAccessibilityIgnored()
{
    // Through the QML property, as a QML author would write it: the attached type is not
    // public C++ API.
    if (QQmlContext *context = qmlContext(this))
        QQmlProperty::write(this, QStringLiteral("Accessible.ignored"), true, context);
}

void SkinPreview::setCandles(bool candles)
{
    if (candles == m_candles)
        return;
    m_candles = candles;
    redrawStill();
    Q_EMIT candlesChanged();
}

void SkinPreview::setSky(bool sky)
{
    if (sky == m_sky)
        return;
    m_sky = sky;
    redrawStill();
    reevaluate();
    Q_EMIT skyChanged();
}

void SkinPreview::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    reevaluate();
    Q_EMIT pausedChanged();
}

void SkinPreview::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(radius, 0);
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    redrawStill();
    Q_EMIT cornerRadiusChanged();
}

bool SkinPreview::reduceMotion() const
{
    return m_reduceMotion && m_reduceMotion->reduceMotion();
}

void SkinPreview::setReduceMotionSource(ReduceMotion *source)
{
    if (!source)
        source = ReduceMotion::shared();
    if (source == m_reduceMotion)
        return;
    const bool before = reduceMotion();
    if (m_reduceMotion)
        disconnect(m_reduceMotion, nullptr, this, nullptr);
    m_reduceMotion = source;
    connect(source, &ReduceMotion::reduceMotionChanged, this, [this] {
        Q_EMIT reduceMotionChanged();
        reevaluate();
    });
    if (reduceMotion() != before) {
        Q_EMIT reduceMotionChanged();
        reevaluate();
    }
}

QImage SkinPreview::render(QSizeF size, qreal dpr, double t, bool candles, bool sky)
{
    return PreviewCanvas::render(size, dpr, t, candles, sky);
}

void SkinPreview::roundCorners(QImage &image, qreal dpr, qreal radius)
{
    if (radius <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Everything outside the rounded shape is cleared, partly covered edge pixels in proportion,
    // as a mask of the same shape would leave them.
    const QRectF rect(0, 0, image.width() / dpr, image.height() / dpr);
    QPainterPath outside;
    outside.addRect(rect);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    outside = outside.subtracted(shape);
    QPainter painter(&image);
    // The painter already works in the image's own device-independent pixels.
    const qreal scale = dpr / image.devicePixelRatio();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside, Qt::black);
}

void SkinPreview::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    switch (change) {
    case ItemSceneChange:
        attachWindow(value.window);
        redrawStill();
        break;
    case ItemDevicePixelRatioHasChanged:
        redrawStill();
        break;
    case ItemVisibleHasChanged:
    case ItemOpacityHasChanged:
        break;
    default:
        return;
    }
    reevaluate();
}

void SkinPreview::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        redrawStill();
    reevaluate();
}

bool SkinPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            reevaluate();
            break;
        default:
            break;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void SkinPreview::attachWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (!window)
        return;
    // Expose and state events carry what no signal reports (being covered, uncovered, minimized).
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &SkinPreview::reevaluate);
    // Every frame of the window re-checks visibility, so scrolling or fading an ancestor in or
    // out starts or stops the animation; the check alone schedules nothing.
    connect(window, &QQuickWindow::afterAnimating, this, &SkinPreview::reevaluate);
    // The next moment is drawn once the last one reached the screen.
    connect(window, &QQuickWindow::frameSwapped, this, &SkinPreview::onFrameSwapped,
            Qt::QueuedConnection);
}

bool SkinPreview::visibleOnScreen() const
{
    if (!m_window || !isVisible() || width() <= 0 || height() <= 0)
        return false;
    if (!m_window->isVisible() || !m_window->isExposed())
        return false;
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden
        || (m_window->windowStates() & Qt::WindowMinimized))
        return false;
    QRectF area = mapRectToScene(boundingRect()) & QRectF(QPointF(0, 0), m_window->size());
    for (const QQuickItem *item = this; item; item = item->parentItem()) {
        if (item->opacity() <= 0)
            return false;
        if (item != this && item->clip())
            area &= item->mapRectToScene(item->clipRect());
    }
    return !area.isEmpty();
}

void SkinPreview::reevaluate()
{
    // Not before the initial properties are in: a preview created without sky must never tick.
    const bool animating = isComponentComplete() && m_sky && !m_paused && !reduceMotion()
                           && visibleOnScreen();
    if (animating == m_animating)
        return;
    m_animating = animating;
    if (animating)
        tick();
    else
        m_throttle.stop();
    Q_EMIT animatingChanged();
}

void SkinPreview::onFrameSwapped()
{
    if (!m_animating || m_throttle.isActive())
        return;
    const qint64 since = m_clock.nsecsElapsed() - m_lastTickNs;
    if (since >= frameIntervalNs - frameSlackNs)
        tick();
    else
        m_throttle.start(int((frameIntervalNs - since + 999'999) / 1'000'000));
}

void SkinPreview::tick()
{
    reevaluate();
    if (!m_animating)
        return;
    m_t = now();
    m_lastTickNs = m_clock.nsecsElapsed();
    ++m_ticks;
    m_contentDirty = true;
    update();
    Q_EMIT ticksChanged();
}

void SkinPreview::redrawStill()
{
    m_contentDirty = true;
    update();
}

QSGNode *SkinPreview::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *imageNode = static_cast<QSGImageNode *>(node);
    QQuickWindow *w = window();
    if (!w || width() <= 0 || height() <= 0 || (!m_sky && !m_candles)) {
        delete imageNode;
        m_contentDirty = true;
        return nullptr;
    }
    if (!imageNode || m_contentDirty) {
        const qreal dpr = w->effectiveDevicePixelRatio();
        QImage image = render(size(), dpr, m_t, m_candles, m_sky);
        roundCorners(image, dpr, m_cornerRadius);
        if (image.isNull()) {
            delete imageNode;
            return nullptr;
        }
        // The node owns its texture and deletes the last frame's when it takes the next.
        QSGTexture *texture = w->createTextureFromImage(
            image, m_sky && m_cornerRadius <= 0 ? QQuickWindow::CreateTextureOptions()
                                                : QQuickWindow::TextureHasAlphaChannel);
        if (!imageNode) {
            imageNode = w->createImageNode();
            imageNode->setOwnsTexture(true);
            imageNode->setFiltering(QSGTexture::Linear);
        }
        imageNode->setTexture(texture);
        m_contentDirty = false;
    }
    imageNode->setRect(boundingRect());
    return imageNode;
}
