/*
 * Shows the generated picture as a Qt Quick item that animates only while it is on screen.
 * reevaluate() decides whether to animate, tick() moves the moment m_t and asks for a frame,
 * updatePaintNode() turns that moment into textures, and the frame's swap leads back to the next
 * tick. When only an option or the size changes, m_t stays and a pool thread may draw the picture
 * ahead of the sync. With rounded corners the sky is drawn over fully covered pixels and the
 * overlay carries it in the others, so both must use the same size, dpr and radius.
 */
#include "app/skins/skinpreview.h"

#include "platform/motion/reducemotion.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr qint64 frameIntervalNs = 1'000'000'000 / 60;
// A frame that comes this early still counts as the next one, so a 60 Hz display is followed
// frame by frame despite jitter.
constexpr qint64 frameSlackNs = 3'000'000;

double now()
{
    return PreviewCanvas::secondsSinceReferenceDate(QDateTime::currentMSecsSinceEpoch());
}

// The rounded shape on a canvas of device pixels: the rectangles of pixels it covers whole,
// where the scene graph draws the sky, and every other pixel of the corners with its coverage.
struct CornerShape {
    QSize pixels;
    qreal dpr = 0;
    qreal radius = 0;
    // A pixel with coverage below 255, 0 included, is listed in edge instead.
    std::vector<QRect> inside;
    struct Edge {
        int x;
        int y;
        quint32 coverage; // of 255
    };
    std::vector<Edge> edge;
};

// Called from pool threads and from the sync, hence the locked cache. Two threads that miss at
// once both build the shape, which costs time but gives equal results. A holder's shared pointer
// keeps a shape alive after the cache drops it.
std::shared_ptr<const CornerShape> cornerShape(QSize pixels, qreal dpr, qreal radius)
{
    static PreviewCanvas::RecentCache<CornerShape> cache;
    if (auto found = cache.find([&](const CornerShape &s) {
            return s.pixels == pixels && s.dpr == dpr && s.radius == radius;
        }))
        return found;
    auto shape = std::make_shared<CornerShape>();
    shape->pixels = pixels;
    shape->dpr = dpr;
    shape->radius = radius;
    // The coverage is exactly what rounding a whole picture leaves of an opaque pixel.
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    // Starting opaque makes the remaining alpha equal to the coverage. The mask has a pixel ratio
    // of 1, so roundCorners() learns dpr only from its argument.
    mask.fill(Qt::white);
    SkinPreview::roundCorners(mask, dpr, radius);
    QRect run;
    for (int y = 0; y < mask.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        int first = -1;
        int last = -1;
        for (int x = 0; x < mask.width(); ++x) {
            const quint32 coverage = qAlpha(line[x]);
            if (coverage == 255) {
                if (first < 0)
                    first = x;
                last = x;
            } else {
                shape->edge.push_back({x, y, coverage});
            }
        }
        // Rows covering the same span join one rectangle.
        const QRect row = first < 0 ? QRect() : QRect(first, y, last - first + 1, 1);
        // In a mask of 100 by 100 pixels with a radius of 10 pixels, at least rows 10 to 89 are
        // covered over the full width and become one rectangle. A row without a fully covered
        // pixel gives a null rectangle and ends the run.
        if (!run.isNull() && !row.isNull() && row.left() == run.left()
            && row.right() == run.right()) {
            run.setBottom(y);
            continue;
        }
        if (!run.isNull())
            shape->inside.push_back(run);
        run = row;
    }
    if (!run.isNull())
        shape->inside.push_back(run);
    cache.add(shape);
    return shape;
}

// The item's nodes: the sky stretched over the shape's inside, the overlay above it.
class PreviewNode : public QSGNode
{
public:
    // The material does not own its texture, so the node frees it; the child nodes are deleted by
    // the QSGNode destructor.
    ~PreviewNode() override { delete skyTexture; }

    // Null in a preview without sky, which is how updatePaintNode() notices that the tree no
    // longer fits m_sky.
    QSGGeometryNode *sky = nullptr;
    QSGOpaqueTextureMaterial *skyMaterial = nullptr;
    QSGTexture *skyTexture = nullptr;
    QSGImageNode *overlay = nullptr;
    std::shared_ptr<const CornerShape> shape; // the sky's geometry was made for it
    // Together with skySource and skyPixels, the remaining inputs of the current sky geometry; a
    // change in one of them makes it stale.
    QSizeF size;
    QRectF skySource;
    QSize skyPixels;
};

} // namespace

SkinPreview::SkinPreview(QQuickItem *parent)
    : QQuickItem(parent)
    , m_t(now())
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
    // The base call comes first: it marks the item complete, which reevaluate() and prepareStill()
    // both require.
    QQuickItem::componentComplete();
    setAccessibilityIgnored();
    reevaluate();
    prepareStill();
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
    // The candles have no say in reevaluate(), so only the picture is renewed here.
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
    // qFuzzyCompare() measures the difference relative to the smaller value and so fails next to
    // zero; adding 1 to both sides makes a radius of 0 comparable.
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
    // Remembered so that swapping one source for another in the same state emits nothing. During
    // construction there is no source yet, which counts as motion allowed.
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
    // Clearing to transparent needs an alpha channel, which the given format may lack; the
    // caller's image changes format with it.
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
    // At dpr 2, an image with a pixel ratio of 1 is scaled by 2 and one with a ratio of 2 by 1;
    // either way one point of rect covers two pixels.
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside, Qt::black);
}

// Takes everything through its arguments and touches no item, so a pool thread can run it as well
// as the sync. For a rounded preview the returned overlay already contains the sky in its edge
// pixels, and it fits only a sky drawn over the inside of the same shape.
PreviewCanvas::Layers SkinPreview::frameLayers(QSizeF size, qreal dpr, double t, bool candles,
                                               bool sky, qreal radius)
{
    PreviewCanvas::Layers layers = PreviewCanvas::layers(size, dpr, t, candles, sky);
    if (radius <= 0 || layers.overlay.isNull())
        return layers;
    const std::shared_ptr<const CornerShape> shape =
        cornerShape(layers.overlay.size(), dpr, radius);
    QImage &overlay = layers.overlay;
    auto *bits = reinterpret_cast<QRgb *>(overlay.bits());
    const qsizetype stride = overlay.bytesPerLine() / 4;
    for (const CornerShape::Edge &e : shape->edge) {
        QRgb &pixel = bits[e.y * stride + e.x];
        if (e.coverage == 0) {
            pixel = 0;
            continue;
        }
        quint32 channels[4] = {quint32(qAlpha(pixel)), quint32(qRed(pixel)), quint32(qGreen(pixel)),
                               quint32(qBlue(pixel))};
        if (!layers.sky.isNull()) {
            // The sky is not drawn under this pixel: it goes into the overlay, under what is there.
            const QRgb under = PreviewCanvas::skyAt(layers, e.x, e.y);
            // Source-over for premultiplied colours: the share the overlay leaves open, 255 minus
            // its alpha, is filled from the sky. Adding 127 before dividing by 255 rounds to the
            // nearest value.
            const quint32 keep = 255 - channels[0];
            const quint32 below[4] = {255, quint32(qRed(under)), quint32(qGreen(under)),
                                      quint32(qBlue(under))};
            for (int c = 0; c < 4; ++c)
                channels[c] += (below[c] * keep + 127) / 255;
        }
        // A transparent overlay pixel over sky (10, 20, 40) holds (255, 10, 20, 40) here, alpha
        // first; coverage 128 makes it (128, 5, 10, 20). Alpha and colours shrink together, so the
        // pixel stays premultiplied.
        for (quint32 &c : channels)
            c = (c * e.coverage + 127) / 255;
        pixel = qRgba(int(channels[1]), int(channels[2]), int(channels[3]), int(channels[0]));
    }
    return layers;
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
    // A move leaves the picture as it is but can bring the item into or out of view, so the check
    // below runs in both cases.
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
    // The window's events are only observed here; they go on to the window.
    return QQuickItem::eventFilter(watched, event);
}

void SkinPreview::attachWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    // Without this an item moved to another window would still be driven by the frames of the
    // first.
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

// The item's rectangle in scene coordinates is cut to the window and to each clipping ancestor,
// and an empty rest means out of view: an item at y 650 in a window 600 high fails. Rotated
// rectangles are measured by their bounds and items painted on top are not considered, so true
// means possibly visible.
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
    const bool animating =
        isComponentComplete() && m_sky && !m_paused && !reduceMotion() && visibleOnScreen();
    if (animating == m_animating)
        return;
    // Set before tick(), which calls back here: the inner call then finds no change and returns
    // instead of recursing. The signal goes out last, after the first tick.
    m_animating = animating;
    if (animating)
        tick();
    else
        m_throttle.stop();
    Q_EMIT animatingChanged();
}

// Swaps caused by other items of the window arrive here too, so the clock sets the pace, not the
// number of swaps. While the throttle runs, its timer owns the next tick. The queued connection
// brings the call to the item's thread when a render thread did the swap.
void SkinPreview::onFrameSwapped()
{
    if (!m_animating || m_throttle.isActive())
        return;
    const qint64 since = m_clock.nsecsElapsed() - m_lastTickNs;
    // At 60 Hz a swap 16.7 ms after the last tick passes the 13.67 ms limit and ticks at once. At
    // 120 Hz one after 8.33 ms waits for the rest, rounded up: (16,666,666 - 8,333,333 + 999,999)
    // / 1,000,000 gives 9 ms.
    if (since >= frameIntervalNs - frameSlackNs)
        tick();
    else
        m_throttle.start(int((frameIntervalNs - since + 999'999) / 1'000'000));
}

void SkinPreview::tick()
{
    // The timer can fire after the item went out of view, so the state is checked again before a
    // frame is requested.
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

// Leaves m_t alone, so a paused preview keeps its moment when an option or its size changes.
void SkinPreview::redrawStill()
{
    m_contentDirty = true;
    update();
    prepareStill();
}

// Gathers the inputs of frameLayers(); a prepared picture is used only if these are equal at the
// sync.
SkinPreview::Still SkinPreview::still(qreal dpr) const
{
    return {size(), dpr, m_t, m_candles, m_sky, m_cornerRadius};
}

void SkinPreview::prepareStill()
{
    QQuickWindow *w = window();
    if (!isComponentComplete() || !w || width() <= 0 || height() <= 0 || (!m_sky && !m_candles))
        return;
    const Still next = still(w->effectiveDevicePixelRatio());
    if (m_prepared && m_prepared->still == next)
        return;
    // The same pure function the sync would call, so the same pixels. A picture that is no
    // longer the last one asked for when its turn comes (the size changed again) is not drawn.
    const quint64 generation = ++*m_generation;
    // The job's state settles who draws: the worker moves it from Queued to Drawing, the sync from
    // Queued to Taken, and the atomic exchange lets just one of them succeed. A worker that gives
    // up over an old generation leaves Queued behind, so the sync does not wait for a promise that
    // stays unfulfilled.
    auto job = std::make_shared<PreparedJob>();
    m_prepared = Prepared{next, job, job->done.get_future().share()};
    QThreadPool::globalInstance()->start([next, generation, current = m_generation, job] {
        int queued = PreparedJob::Queued;
        if (current->load() != generation
            || !job->state.compare_exchange_strong(queued, PreparedJob::Drawing))
            return;
        job->done.set_value(
            frameLayers(next.size, next.dpr, next.t, next.candles, next.sky, next.radius));
    });
}

// Runs while the GUI thread is blocked, which is what allows a render thread to read the item's
// members. Returning null takes the item out of the scene graph, and the old node has to be
// deleted here.
QSGNode *SkinPreview::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<PreviewNode *>(oldNode);
    QQuickWindow *w = window();
    if (!w || width() <= 0 || height() <= 0 || (!m_sky && !m_candles)) {
        delete node;
        m_contentDirty = true;
        return nullptr;
    }
    // Sky or no sky decides which child nodes exist, so the tree is rebuilt.
    if (node && bool(node->sky) != m_sky) {
        delete node;
        node = nullptr;
    }
    // The scene graph passes null after it has dropped its nodes, so a missing node is reason
    // enough to draw even when the content is unchanged.
    if (!node || m_contentDirty) {
        const qreal dpr = w->effectiveDevicePixelRatio();
        // The picture a worker has drawn or is drawing for this moment; else, also when no
        // worker has taken it up yet (a busy machine), it is drawn here.
        int queued = PreparedJob::Queued;
        // For a matching picture, a failed exchange means that a worker is drawing it or has
        // finished, and get() below waits if needed. A successful one marks the job Taken, and a
        // worker that reaches it later skips it.
        const bool drawnAhead = m_prepared && m_prepared->still == still(dpr)
            && !m_prepared->job->state.compare_exchange_strong(queued, PreparedJob::Taken);
        PreviewCanvas::Layers layers = drawnAhead
            ? m_prepared->layers.get()
            : frameLayers(size(), dpr, m_t, m_candles, m_sky, m_cornerRadius);
        // A prepared picture serves one sync at most; one that no longer matches is dropped here
        // as well.
        m_prepared.reset();
        if (layers.overlay.isNull()) {
            delete node;
            return nullptr;
        }
        if (!node) {
            node = new PreviewNode;
            if (m_sky) {
                node->sky = new QSGGeometryNode;
                node->skyMaterial = new QSGOpaqueTextureMaterial;
                // The scene graph's linear filter stretches the small sky to the canvas.
                node->skyMaterial->setFiltering(QSGTexture::Linear);
                node->sky->setMaterial(node->skyMaterial);
                node->sky->setFlag(QSGNode::OwnsMaterial);
                // Child order is paint order, so the sky goes in before the overlay.
                node->appendChildNode(node->sky);
            }
            node->overlay = w->createImageNode();
            node->overlay->setOwnsTexture(true);
            node->overlay->setFiltering(QSGTexture::Linear);
            node->appendChildNode(node->overlay);
        }
        if (m_sky) {
            QSGTexture *sky = w->createTextureFromImage(layers.sky);
            // The material gets the new texture before the old one is deleted, so it is not left
            // pointing at a freed one. The material object itself stays the same, so markDirty()
            // has to announce the change.
            node->skyMaterial->setTexture(sky);
            delete node->skyTexture;
            node->skyTexture = sky;
            node->sky->markDirty(QSGNode::DirtyMaterial);
            const QSize pixels = layers.overlay.size();
            const qreal radius = m_cornerRadius;
            if (!node->shape || node->shape->pixels != pixels || node->shape->dpr != dpr
                || node->shape->radius != radius || node->size != size()
                || node->skySource != layers.skySource || node->skyPixels != layers.sky.size()) {
                // The same lookup frameLayers() makes, with the same arguments, so the sky ends
                // exactly where the overlay's blended edge pixels begin.
                node->shape = radius > 0 ? cornerShape(pixels, dpr, radius) : nullptr;
                node->size = size();
                node->skySource = layers.skySource;
                node->skyPixels = layers.sky.size();
                const std::vector<QRect> whole{QRect(QPoint(0, 0), pixels)};
                const std::vector<QRect> &inside = node->shape ? node->shape->inside : whole;
                auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(),
                                                 int(inside.size() * 6));
                geometry->setDrawingMode(QSGGeometry::DrawTriangles);
                auto *v = geometry->vertexDataAsTexturedPoint2D();
                const QRectF &source = layers.skySource;
                // Points per device pixel. Sky and overlay both stretch the pixel grid over the
                // item's whole rectangle, so they stay aligned when the size is not a whole number
                // of pixels.
                const double sx = width() / pixels.width();
                const double sy = height() / pixels.height();
                // Maps a pixel corner to item points and to normalized texture coordinates inside
                // skySource. With a sky 58 wide whose source starts at 4 and is 50 wide, pixel 100
                // of 200 gives (4 + 0.5 * 50) / 58 = 0.5. Each call advances v, so a rectangle
                // must make exactly the six calls allocated for it.
                auto vertex = [&](int px, int py) {
                    const float x = float(px * sx);
                    const float y = float(py * sy);
                    const float tx =
                        float((source.x() + double(px) / pixels.width() * source.width())
                              / layers.sky.width());
                    const float ty =
                        float((source.y() + double(py) / pixels.height() * source.height())
                              / layers.sky.height());
                    (v++)->set(x, y, tx, ty);
                };
                for (const QRect &r : inside) {
                    // right() and bottom() name the last pixel inside, so one is added to reach
                    // its far edge: a run starting at 0 and 10 wide spans 0 to 10.
                    const int x0 = r.left(), x1 = r.right() + 1, y0 = r.top(), y1 = r.bottom() + 1;
                    vertex(x0, y0);
                    vertex(x1, y0);
                    vertex(x0, y1);
                    vertex(x1, y0);
                    vertex(x1, y1);
                    vertex(x0, y1);
                }
                // Once OwnsGeometry is set, a later setGeometry() deletes the triangles it
                // replaces.
                node->sky->setGeometry(geometry);
                node->sky->setFlag(QSGNode::OwnsGeometry);
                node->sky->markDirty(QSGNode::DirtyGeometry);
            }
        }
        // The node owns its texture and deletes the last frame's when it takes the next.
        node->overlay->setTexture(
            w->createTextureFromImage(layers.overlay, QQuickWindow::TextureHasAlphaChannel));
        m_contentDirty = false;
    }
    node->overlay->setRect(boundingRect());
    return node;
}
