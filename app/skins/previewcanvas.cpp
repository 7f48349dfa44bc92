#include "app/skins/previewcanvas.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <memory>
#include <mutex>
#include <cmath>
#include <vector>

namespace PreviewCanvas {

namespace {

// The sky's closing black fill at opacity 0.22 scales every colour beneath it by 0.78; applying
// that factor to the sky's own colours gives the same picture without a full-canvas blend.
constexpr double dimming = 1.0 - 0.22;

QColor colour(const double (&rgb)[3], double scale = 1.0, double alpha = 1.0)
{
    return QColor::fromRgbF(float(rgb[0] * scale), float(rgb[1] * scale), float(rgb[2] * scale),
                            float(alpha));
}

// Box sizes whose three passes approximate a Gaussian of the given standard deviation.
std::array<int, 3> boxSizes(double sigma)
{
    constexpr int n = 3;
    int lower = int(std::floor(std::sqrt(12.0 * sigma * sigma / n + 1.0)));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double ideal = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n)
        / (-4.0 * lower - 4.0);
    const int smaller = int(std::lround(ideal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[std::size_t(i)] = i < smaller ? lower : upper;
    return sizes;
}

// One box pass over count values spaced stride apart, edges extended.
void boxPass(const quint8 *in, quint8 *out, int count, int stride, int radius)
{
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += in[std::clamp(k, 0, count - 1) * stride];
    for (int i = 0; i < count; ++i) {
        out[i * stride] = quint8((sum + width / 2) / width);
        sum += in[std::min(i + radius + 1, count - 1) * stride];
        sum -= in[std::max(i - radius, 0) * stride];
    }
}

// Gaussian blur (three box passes of the given sizes) of an RGB32 image, in place; all four
// bytes of a pixel are blurred alike, so the byte order does not matter.
void blur(QImage &image, const std::array<int, 3> &boxes)
{
    const int w = image.width();
    const int h = image.height();
    const qsizetype rowBytes = image.bytesPerLine();
    std::vector<quint8> scratch(std::size_t(rowBytes) * std::size_t(h));
    quint8 *bits = image.bits();
    for (const int size : boxes) {
        const int radius = (size - 1) / 2;
        if (radius == 0)
            continue;
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 4; ++c)
                boxPass(bits + y * rowBytes + c, scratch.data() + y * rowBytes + c, w, 4, radius);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                boxPass(scratch.data() + x * 4 + c, bits + x * 4 + c, h, int(rowBytes), radius);
    }
}

// Overlap of [a0, a1] with [b0, b1].
inline double overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Strokes a ribbon's path (its start point, then points 24 apart from left to right) with flat
// caps onto the small opaque image whose pixel (i, j) covers points from (i × cell − pad,
// j × cell − pad), one cell wide. Except for the first, upright segment, the path is the graph of
// a function, so each column's cover is the band around the curve, its half height the half
// width over the cosine of the local slope. Drawn by hand: the painter's stroker costs more
// here than everything else in the frame.
void strokeRibbon(QImage &small, const QPolygonF &path, double halfWidth, const QColor &colour,
                  double opacity, double cell, double pad)
{
    if (path.size() < 3)
        return;
    constexpr int columnSamples = 4;
    const int w = small.width();
    const int h = small.height();
    const double rgb[3] = {colour.redF() * 255.0, colour.greenF() * 255.0, colour.blueF() * 255.0};
    const QPointF start = path[0];
    const QPointF corner = path[1];
    const double firstX = corner.x();
    const double lastX = path.last().x();
    const double stepX = path.size() > 2 ? path[2].x() - path[1].x() : 1.0;
    std::vector<double> cover(static_cast<std::size_t>(h));
    for (int i = 0; i < w; ++i) {
        std::fill(cover.begin(), cover.end(), 0.0);
        const double left = i * cell - pad;
        const double right = left + cell;
        // The curve, sampled across the column.
        for (int k = 0; k < columnSamples; ++k) {
            const double x = left + (k + 0.5) * cell / columnSamples;
            if (x < firstX || x > lastX)
                continue;
            const int segment = std::min(int((x - firstX) / stepX), int(path.size()) - 3);
            const QPointF a = path[segment + 1];
            const QPointF b = path[segment + 2];
            const double slope = (b.y() - a.y()) / (b.x() - a.x());
            const double y = a.y() + (x - a.x()) * slope;
            const double half = halfWidth * std::sqrt(1.0 + slope * slope);
            const int j0 = std::max(0, int(std::floor((y - half + pad) / cell)));
            const int j1 = std::min(h - 1, int(std::floor((y + half + pad) / cell)));
            for (int j = j0; j <= j1; ++j) {
                const double top = j * cell - pad;
                cover[std::size_t(j)] +=
                    overlap(y - half, y + half, top, top + cell) / cell / columnSamples;
            }
        }
        // The upright first segment, from the start point to the curve's first point.
        const double across =
            overlap(start.x() - halfWidth, start.x() + halfWidth, left, right) / cell;
        if (across > 0) {
            const double y0 = std::min(start.y(), corner.y());
            const double y1 = std::max(start.y(), corner.y());
            for (int j = 0; j < h; ++j) {
                const double top = j * cell - pad;
                const double c = across * overlap(y0, y1, top, top + cell) / cell;
                cover[std::size_t(j)] = std::max(cover[std::size_t(j)], c);
            }
        }
        for (int j = 0; j < h; ++j) {
            const double a = std::min(cover[std::size_t(j)], 1.0) * opacity;
            if (a <= 0)
                continue;
            auto *pixel = reinterpret_cast<quint32 *>(small.scanLine(j)) + i;
            const quint32 d = *pixel;
            const double mixed[3] = {rgb[0] * a + double((d >> 16) & 0xff) * (1 - a),
                                     rgb[1] * a + double((d >> 8) & 0xff) * (1 - a),
                                     rgb[2] * a + double(d & 0xff) * (1 - a)};
            *pixel = 0xff000000u | quint32(std::lround(mixed[0])) << 16
                | quint32(std::lround(mixed[1])) << 8 | quint32(std::lround(mixed[2]));
        }
    }
}

// Base fill and the blurred ribbons. The blur hides detail, so the ribbons are drawn and
// blurred on a small image (a third of the radius per pixel) that whoever shows it stretches.
void drawSky(Layers &layers, QSizeF size, qreal dpr, double t)
{
    const double radius = blurRadius(size);
    const double cell = std::max(radius / 3.0, 1.0 / dpr);
    const double sigma = radius / cell;
    const std::array<int, 3> boxes = sigma >= 0.5 ? boxSizes(sigma) : std::array<int, 3>{1, 1, 1};
    // The blur reaches this far, so ribbons beyond the edge still glow into the canvas.
    const int reach = (boxes[0] - 1) / 2 + (boxes[1] - 1) / 2 + (boxes[2] - 1) / 2; // in cells
    const double pad = reach * cell;
    // One pixel more than the canvas needs on each side, so stretching never samples an edge.
    const int sw = int(std::ceil((size.width() + 2 * pad) / cell)) + 1;
    const int sh = int(std::ceil((size.height() + 2 * pad) / cell)) + 1;

    QImage small(sw, sh, QImage::Format_RGB32);
    small.fill(colour(skyBase, dimming));
    for (const AuroraBand &band : auroraBands) {
        const double rgb[3] = {band.red, band.green, band.blue};
        strokeRibbon(small, auroraPath(band, size, t), 0.08 * size.height(), colour(rgb, dimming),
                     0.55, cell, pad);
    }
    blur(small, boxes);
    layers.sky = std::move(small);
    layers.skySource = QRectF(pad / cell, pad / cell, size.width() / cell, size.height() / cell);
}

// Each star is a small disc blended straight into the pixels, its edge coverage taken from a
// 4 × 4 grid of samples per pixel: far cheaper than 90 painter paths for dots this size.
void drawStars(QImage &target, QSizeF size, qreal dpr, double t)
{
    constexpr int grid = 4;
    const int w = target.width();
    const int h = target.height();
    const double grey = dimming * 255.0;
    for (const PreviewStar &star : previewStars()) {
        const double r = star.size * 0.5 * dpr;
        const double cx = (star.x * size.width() + star.size * 0.5) * dpr;
        const double cy = (star.y * size.height() + star.size * 0.5) * dpr;
        const double opacity = twinkle(star, t) * 0.85;
        const int x0 = std::max(0, int(std::floor(cx - r)));
        const int x1 = std::min(w - 1, int(std::ceil(cx + r)) - 1);
        const int y0 = std::max(0, int(std::floor(cy - r)));
        const int y1 = std::min(h - 1, int(std::ceil(cy + r)) - 1);
        for (int py = y0; py <= y1; ++py) {
            auto *line = reinterpret_cast<quint32 *>(target.scanLine(py));
            for (int px = x0; px <= x1; ++px) {
                int inside = 0;
                for (int sy = 0; sy < grid; ++sy) {
                    const double dy = py + (sy + 0.5) / grid - cy;
                    for (int sx = 0; sx < grid; ++sx) {
                        const double dx = px + (sx + 0.5) / grid - cx;
                        inside += dx * dx + dy * dy <= r * r;
                    }
                }
                if (!inside)
                    continue;
                const double a = opacity * inside / (grid * grid);
                const quint32 d = line[px];
                auto channel = [&](int shift, double src) {
                    const double v = src * a + double((d >> shift) & 0xff) * (1 - a);
                    return quint32(std::lround(v)) << shift;
                };
                line[px] =
                    channel(24, 255.0) | channel(16, grey) | channel(8, grey) | channel(0, grey);
            }
        }
    }
}

void drawCandles(QPainter &p, QSizeF size)
{
    const CandleLayout layout = candleLayout(size);
    const QColor up = colour(rising);
    const QColor down = colour(falling);
    for (const CandleShape &candle : layout.candles) {
        const QColor &c = candle.rising ? up : down;
        p.setPen(QPen(c, layout.wickWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(candle.wick);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(candle.body, 1.5, 1.5);
    }
}

// The candle layer, which never changes with time, drawn once per size: an image of the
// device pixels the candles touch and where it goes.
struct CandleSprite {
    QSizeF size;
    qreal dpr = 0;
    QPoint origin;
    QImage image;
};

std::shared_ptr<const CandleSprite> candleSprite(QSizeF size, qreal dpr, QSize pixels)
{
    static RecentCache<CandleSprite> cache;
    if (auto found =
            cache.find([&](const CandleSprite &s) { return s.size == size && s.dpr == dpr; }))
        return found;
    const CandleLayout layout = candleLayout(size);
    QRectF bounds;
    for (const CandleShape &c : layout.candles) {
        bounds |= c.body;
        bounds |= QRectF(c.wick.x1() - layout.wickWidth / 2, c.wick.y1(), layout.wickWidth,
                         c.wick.y2() - c.wick.y1());
    }
    const QRect area = QRectF(bounds.topLeft() * dpr, bounds.size() * dpr)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(QRect(QPoint(0, 0), pixels));
    auto sprite = std::make_shared<CandleSprite>();
    sprite->size = size;
    sprite->dpr = dpr;
    sprite->origin = area.topLeft();
    sprite->image =
        QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    sprite->image.fill(Qt::transparent);
    sprite->image.setDevicePixelRatio(dpr);
    {
        // A whole number of device pixels away, so every edge falls on the pixels as it would
        // on the full canvas.
        QPainter p(&sprite->image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.x() / dpr, -area.y() / dpr);
        drawCandles(p, size);
    }
    // Blitted pixel for pixel onto the canvas before the canvas takes its own ratio.
    sprite->image.setDevicePixelRatio(1);
    cache.add(sprite);
    return sprite;
}

} // namespace

CandleLayout candleLayout(QSizeF size, const PreviewCandles &candles)
{
    const double w = size.width();
    const double h = size.height();
    CandleLayout layout;
    layout.margin = 0.06 * w;
    layout.step = (w - 2 * layout.margin) / double(candles.size());
    layout.wickWidth = std::max(0.08 * layout.step, 1.0);
    layout.bodyWidth = 0.64 * layout.step;
    const double halfBody = 0.32 * layout.step;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const PreviewCandle &c = candles[i];
        const double cx = (double(i) + 0.5) * layout.step + layout.margin;
        CandleShape &shape = layout.candles[i];
        shape.rising = !(c.close < c.open);
        shape.wick = QLineF(cx, (1 - c.high) * h, cx, (1 - c.low) * h);
        const double top = (1 - std::max(c.open, c.close)) * h;
        const double height = std::max(std::abs((1 - c.open) * h - (1 - c.close) * h), 2.0);
        shape.body = QRectF(cx - halfBody, top, layout.bodyWidth, height);
    }
    return layout;
}

QPolygonF auroraPath(const AuroraBand &band, QSizeF size, double t)
{
    const double w = size.width();
    const double h = size.height();
    const double amp = 0.07 * h;
    const double base = band.baseline * h;
    const double lift = std::cos(0.2 * t + band.phase) * amp * 0.5;
    QPolygonF path;
    path.reserve(int((w + 80) / 24) + 3);
    path << QPointF(-40, base);
    // Whole steps from −40, so the end is hit exactly when it lies on the grid.
    for (int k = 0;; ++k) {
        const double x = -40.0 + 24.0 * k;
        if (x > w + 40)
            break;
        path << QPointF(x, std::sin(x / w * 4.2 + 0.35 * t + band.phase) * amp + base + lift);
    }
    return path;
}

double twinkle(const PreviewStar &star, double t)
{
    return (std::sin(star.phase + 1.6 * t) * 0.5 + 0.5) * 0.65 + 0.35;
}

double blurRadius(QSizeF size)
{
    return std::min(size.width(), size.height()) * 0.12;
}

double secondsSinceReferenceDate(qint64 msecsSinceEpoch)
{
    constexpr qint64 referenceDate = 978307200000; // 2001-01-01 00:00 UTC
    return double(msecsSinceEpoch - referenceDate) / 1000.0;
}

Layers layers(QSizeF size, qreal dpr, double t, bool candles, bool sky)
{
    Layers out;
    const int pw = int(std::lround(size.width() * dpr));
    const int ph = int(std::lround(size.height() * dpr));
    if (pw <= 0 || ph <= 0 || dpr <= 0)
        return out;
    QImage overlay(pw, ph, QImage::Format_ARGB32_Premultiplied);
    if (overlay.isNull()) // too large to allocate
        return out;
    overlay.fill(Qt::transparent);
    if (sky) {
        drawSky(out, size, dpr, t);
        drawStars(overlay, size, dpr, t);
    }
    if (candles) {
        const std::shared_ptr<const CandleSprite> sprite = candleSprite(size, dpr, overlay.size());
        QPainter p(&overlay);
        p.drawImage(sprite->origin, sprite->image);
    }
    overlay.setDevicePixelRatio(dpr);
    out.overlay = std::move(overlay);
    return out;
}

QRgb skyAt(const Layers &layers, int x, int y)
{
    const QImage &sky = layers.sky;
    const QRectF &source = layers.skySource;
    // Pixel centres on both sides, as a linear texture filter samples.
    const double u = source.x() + (x + 0.5) / layers.overlay.width() * source.width() - 0.5;
    const double v = source.y() + (y + 0.5) / layers.overlay.height() * source.height() - 0.5;
    const int i = std::clamp(int(std::floor(u)), 0, sky.width() - 2);
    const int j = std::clamp(int(std::floor(v)), 0, sky.height() - 2);
    const double fx = std::clamp(u - i, 0.0, 1.0);
    const double fy = std::clamp(v - j, 0.0, 1.0);
    const auto *upper = reinterpret_cast<const QRgb *>(sky.constScanLine(j)) + i;
    const auto *lower = reinterpret_cast<const QRgb *>(sky.constScanLine(j + 1)) + i;
    auto channel = [&](int shift) {
        auto at = [shift](QRgb p) { return double((p >> shift) & 0xff); };
        const double top = at(upper[0]) * (1 - fx) + at(upper[1]) * fx;
        const double bottom = at(lower[0]) * (1 - fx) + at(lower[1]) * fx;
        return quint32(std::lround(top * (1 - fy) + bottom * fy)) << shift;
    };
    return 0xff000000u | channel(16) | channel(8) | channel(0);
}

QImage compose(const Layers &layers)
{
    if (layers.overlay.isNull() || layers.sky.isNull())
        return layers.overlay;
    QImage image = layers.overlay;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb over = line[x];
            const QRgb under = skyAt(layers, x, y);
            const int keep = 255 - qAlpha(over);
            auto mix = [keep](int o, int u) { return o + (u * keep + 127) / 255; };
            line[x] = qRgba(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                            mix(qBlue(over), qBlue(under)), 255);
        }
    }
    return image;
}

QImage render(QSizeF size, qreal dpr, double t, bool candles, bool sky)
{
    return compose(layers(size, dpr, t, candles, sky));
}

} // namespace PreviewCanvas
