#pragma once

#include "app/skins/previewrandom.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <memory>
#include <mutex>

// The preview's picture as a pure function of (size, device pixel ratio, time, layers), so every
// frame can be reproduced exactly; SkinPreview shows it.
namespace PreviewCanvas {

// The last few values made, shared between threads: the previews on screen together (a few
// sizes at once) each keep theirs.
template<typename T>
class RecentCache
{
public:
    template<typename Matches>
    [[nodiscard]] std::shared_ptr<const T> find(Matches matches)
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_entries)
            if (entry && matches(*entry))
                return entry;
        return nullptr;
    }
    void add(std::shared_ptr<const T> value)
    {
        std::lock_guard lock(m_mutex);
        m_entries[m_next] = std::move(value);
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    std::mutex m_mutex;
    std::array<std::shared_ptr<const T>, 4> m_entries;
    std::size_t m_next = 0;
};

inline constexpr double skyBase[3] = {0.03, 0.03, 0.07};
inline constexpr double rising[3] = {0.149, 0.651, 0.604};
inline constexpr double falling[3] = {0.937, 0.325, 0.314};

struct CandleShape {
    QLineF wick;
    QRectF body;
    bool rising = true;
};

struct CandleLayout {
    double margin = 0;
    double step = 0;
    double wickWidth = 0;
    double bodyWidth = 0;
    std::array<CandleShape, previewCandleCount> candles;
};

// Where each candle goes on a canvas of size points.
[[nodiscard]] CandleLayout candleLayout(QSizeF size,
                                        const PreviewCandles &candles = previewCandles());

// The polyline of one ribbon at time t, starting with the path's first point (-40, baseline).
[[nodiscard]] QPolygonF auroraPath(const AuroraBand &band, QSizeF size, double t);

// A star's brightness at time t, 0.35…1.
[[nodiscard]] double twinkle(const PreviewStar &star, double t);

// The ribbons' blur radius in points.
[[nodiscard]] double blurRadius(QSizeF size);

// Seconds since 2001-01-01 00:00 UTC, the preview's clock.
[[nodiscard]] double secondsSinceReferenceDate(qint64 msecsSinceEpoch);

// The picture in the two parts it is shown as: the blurred sky, small and opaque, for the
// scene graph to stretch with its linear filter, and the stars and candles over it at full
// resolution.
struct Layers {
    QImage sky;       // null without the sky
    QRectF skySource; // the part of sky, in its pixels, that spans the canvas
    QImage overlay;   // premultiplied ARGB at dpr; transparent where only the sky shows
};

// The layers of size points at dpr; the same arguments always give the same pixels.
[[nodiscard]] Layers layers(QSizeF size, qreal dpr, double t, bool candles, bool sky);

// The sky stretched to the overlay's device pixel (x, y), sampled as a linear texture filter
// samples it; opaque. Only for layers with a sky.
[[nodiscard]] QRgb skyAt(const Layers &layers, int x, int y);

// The layers composed into one picture as a screen shows them (the sky stretched as skyAt()
// samples it), premultiplied ARGB at dpr; transparent where no layer draws. For still pictures
// and tests: on screen the scene graph composes them.
[[nodiscard]] QImage compose(const Layers &layers);

// compose(layers(...)).
[[nodiscard]] QImage render(QSizeF size, qreal dpr, double t, bool candles, bool sky);

} // namespace PreviewCanvas
