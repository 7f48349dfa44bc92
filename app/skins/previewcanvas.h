#pragma once

#include "app/skins/previewrandom.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <array>

// The preview's picture as a pure function of (size, device pixel ratio, time, layers), so every
// frame can be reproduced exactly; SkinPreview shows it.
namespace PreviewCanvas {

inline constexpr double skyBase[3] = {0.03, 0.03, 0.07};
inline constexpr double rising[3] = {0.149, 0.651, 0.604};
inline constexpr double falling[3] = {0.937, 0.325, 0.314};

struct CandleShape
{
    QLineF wick;
    QRectF body;
    bool rising = true;
};

struct CandleLayout
{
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

// The picture of size points at dpr, premultiplied ARGB; transparent where no layer draws.
// The same arguments always give the same pixels.
[[nodiscard]] QImage render(QSizeF size, qreal dpr, double t, bool candles, bool sky);

} // namespace PreviewCanvas
