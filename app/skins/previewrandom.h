#pragma once

#include <array>
#include <cstdint>

// The seeded generator behind the preview's chart and star field: a 64-bit linear congruential
// generator (arithmetic modulo 2^64) with Knuth's MMIX multiplier and increment.
class PreviewRandom
{
public:
    static constexpr std::uint64_t multiplier = 6364136223846793005ULL;
    static constexpr std::uint64_t increment = 1442695040888963407ULL;

    // Seeding applies one step to the seed.
    explicit constexpr PreviewRandom(std::uint64_t seed)
        : m_state(seed * multiplier + increment)
    {
    }

    // Advances, then returns 24 bits of the state as a value in 0…1, both ends included.
    constexpr double next()
    {
        m_state = m_state * multiplier + increment;
        return double((m_state >> 33) & 0xFFFFFFULL) / 16777215.0;
    }

private:
    std::uint64_t m_state;
};

// x and y are fractions of the canvas; size is a diameter in points; phase is in radians.
struct PreviewStar {
    double x = 0;
    double y = 0;
    double size = 0;
    double phase = 0;
    bool operator==(const PreviewStar &) const = default;
};

// Fractions of the canvas height measured from the bottom.
struct PreviewCandle {
    double open = 0;
    double close = 0;
    double high = 0;
    double low = 0;
    bool operator==(const PreviewCandle &) const = default;
};

// One soft coloured ribbon of the sky: colour, phase in radians, baseline as a fraction of the
// canvas height.
struct AuroraBand {
    double red;
    double green;
    double blue;
    double phase;
    double baseline;
};

inline constexpr std::size_t previewStarCount = 90;
inline constexpr std::size_t previewCandleCount = 34;

using PreviewStars = std::array<PreviewStar, previewStarCount>;
using PreviewCandles = std::array<PreviewCandle, previewCandleCount>;

// Built once per process on first use (seed 7), safe to call from any thread.
[[nodiscard]] const PreviewStars &previewStars();
// Built once per process on first use (seed 42), safe to call from any thread.
[[nodiscard]] const PreviewCandles &previewCandles();

inline constexpr std::array<AuroraBand, 3> auroraBands{{
    {0.13, 0.85, 0.62, 0.0, 0.34},
    {0.31, 0.45, 1.0, 2.1, 0.46},
    {0.64, 0.42, 1.0, 4.2, 0.30},
}};
