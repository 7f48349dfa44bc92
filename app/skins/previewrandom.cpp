/*
 * Fills the star field and the candles from fixed seeds, so each run builds the same values; the
 * order of the draws is part of the result, and an added or swapped draw shifts those after it.
 */
#include "app/skins/previewrandom.h"

#include <algorithm>
#include <cmath>

namespace {

PreviewStars buildStars()
{
    PreviewRandom random(7);
    PreviewStars stars;
    for (PreviewStar &star : stars) {
        star.x = random.next();
        star.y = random.next();
        star.size = random.next() * 1.3 + 0.4;
        star.phase = random.next() * 6.28;
    }
    return stars;
}

PreviewCandles buildCandles()
{
    PreviewRandom random(42);
    PreviewCandles candles;
    double prev = 0.55;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        // The first candle centres on 0.55 + 0.002 = 0.552, so its close falls in 0.517…0.587.
        // Later ones open at the close before them, and highs and lows stay within 0.09…0.91.
        const double drift = std::sin(double(i) / 5.0) * 0.012 + 0.002 + prev;
        double close = (random.next() - 0.5) * 0.07 + drift;
        close = std::max(std::min(close, 0.88), 0.12);
        const double top = close >= prev ? close : prev;
        const double bottom = prev > close ? close : prev;
        const double high = top + random.next() * 0.03;
        const double low = bottom - random.next() * 0.03;
        candles[i] = {prev, close, high, low};
        prev = close;
    }
    return candles;
}

} // namespace

const PreviewStars &previewStars()
{
    static const PreviewStars stars = buildStars();
    return stars;
}

const PreviewCandles &previewCandles()
{
    static const PreviewCandles candles = buildCandles();
    return candles;
}
