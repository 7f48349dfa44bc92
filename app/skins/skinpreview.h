#pragma once

#include "app/skins/previewcanvas.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <optional>

class ReduceMotion;
class QQuickWindow;

// A small procedural chart: candles over an animated night sky. It draws a still frame unless
// the sky is shown, it is not paused, Reduce Motion is off and it can actually be seen in a
// shown window; only then does it redraw, at most 60 times a second, on the window's frames.
// It takes no input and is hidden from accessibility. With a corner radius its picture has
// rounded corners of its own, so a card that shows it needs no mask layer.
class SkinPreview : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool candles READ candles WRITE setCandles NOTIFY candlesChanged)
    Q_PROPERTY(bool sky READ sky WRITE setSky NOTIFY skyChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    // Corners rounded to this radius in points, transparent outside; 0 draws square corners.
    Q_PROPERTY(
        qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    // Whether the sky is advancing with time right now.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    // How many times time has advanced (frames drawn for a new moment) since creation.
    Q_PROPERTY(qint64 ticks READ ticks NOTIFY ticksChanged)
    // The moment shown, in seconds since 2001-01-01 00:00 UTC.
    Q_PROPERTY(double frameTime READ frameTime NOTIFY ticksChanged)

public:
    explicit SkinPreview(QQuickItem *parent = nullptr);
    ~SkinPreview() override;

    [[nodiscard]] bool candles() const { return m_candles; }
    void setCandles(bool candles);
    [[nodiscard]] bool sky() const { return m_sky; }
    void setSky(bool sky);
    [[nodiscard]] bool paused() const { return m_paused; }
    void setPaused(bool paused);
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] bool animating() const { return m_animating; }
    [[nodiscard]] qint64 ticks() const { return m_ticks; }
    [[nodiscard]] double frameTime() const { return m_t; }

    // Follow another Reduce Motion source than the process's one (null: the process's one).
    void setReduceMotionSource(ReduceMotion *source);

    // The picture for size points at dpr and t seconds since 2001-01-01 00:00 UTC; the item
    // shows exactly this.
    [[nodiscard]] static QImage render(QSizeF size, qreal dpr, double t, bool candles, bool sky);
    // Makes image (premultiplied, at dpr) transparent outside a rounded rectangle of its size
    // with corners of radius points, edges antialiased.
    static void roundCorners(QImage &image, qreal dpr, qreal radius);
    // What the item hands the scene graph for one frame: the layers for size points at dpr and
    // t, and, with a corner radius, the overlay carrying the rounded edge where the sky (drawn
    // only over the pixels the shape covers whole) leaves off, transparent outside. Composed,
    // they are render() with its corners rounded.
    [[nodiscard]] static PreviewCanvas::Layers frameLayers(QSizeF size, qreal dpr, double t,
                                                           bool candles, bool sky, qreal radius);

Q_SIGNALS:
    void candlesChanged();
    void skyChanged();
    void pausedChanged();
    void cornerRadiusChanged();
    void reduceMotionChanged();
    void animatingChanged();
    void ticksChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachWindow(QQuickWindow *window);
    void reevaluate();
    void onFrameSwapped();
    void tick();
    void redrawStill();
    void prepareStill();
    void setAccessibilityIgnored();
    [[nodiscard]] bool visibleOnScreen() const;

    bool m_candles = true;
    bool m_sky = true;
    bool m_paused = false;
    qreal m_cornerRadius = 0;
    bool m_animating = false;
    qint64 m_ticks = 0;
    double m_t = 0; // the moment shown
    QElapsedTimer m_clock;
    qint64 m_lastTickNs = 0;
    bool m_contentDirty = true;
    QPointer<ReduceMotion> m_reduceMotion;
    QPointer<QQuickWindow> m_window;
    QTimer m_throttle;
    // The next still picture, drawn on a worker thread from when its size is known, so that the
    // scene graph's sync (which holds the render thread too) only collects it.
    struct Still {
        QSizeF size;
        qreal dpr = 0;
        double t = 0;
        bool candles = false;
        bool sky = false;
        qreal radius = 0;
        bool operator==(const Still &) const = default;
    };
    [[nodiscard]] Still still(qreal dpr) const;
    struct PreparedJob {
        // Queued until a worker starts drawing it or the sync takes it back to draw itself.
        enum State { Queued, Drawing, Taken };
        std::atomic<int> state = Queued;
        std::promise<PreviewCanvas::Layers> done;
    };
    struct Prepared {
        Still still;
        std::shared_ptr<PreparedJob> job;
        std::shared_future<PreviewCanvas::Layers> layers;
    };
    std::optional<Prepared> m_prepared;
    // Counts the pictures asked of workers; a worker skips one that is no longer the last.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
};
