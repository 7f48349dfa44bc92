#pragma once

#include <array>
#include <string_view>

// The Workshop the local service starts with. The media generator renders each loop at the
// stated size, rate and length, so the metadata the service reports is true of its files.
namespace DevSeed {

struct Skin {
    std::string_view id;
    std::string_view title;
    std::string_view creator;
    int width;
    int height;
    double fps;
    std::string_view rate; // the same frame rate as ffmpeg reads it
    double duration;       // seconds
    int likes;             // likes from accounts that are not on this service
    int daysAgo;           // how long before the service's start it was published
    std::string_view gradient; // ffmpeg "gradients" type
    std::array<std::string_view, 4> colours;
    int seed;
};

inline constexpr std::array<Skin, 14> skins{{
    {"neon-tide", "Neon Tide", "marlowe", 3840, 2160, 30, "30", 2, 412, 40, "linear",
     {"0x1b0a4a", "0xff3d8b", "0x14c8ff", "0xffc14d"}, 1},
    {"ember-veil", "Ember Veil", "kestrel.fx", 2560, 1440, 60, "60", 2, 388, 12, "circular",
     {"0x3a0030", "0xff7a18", "0xffd36e", "0x5b00b5"}, 3},
    {"glacier-hum", "Glacier Hum", "noor_av", 2560, 1440, 30, "30", 3, 95, 3, "radial",
     {"0x031a2e", "0x2be0a8", "0x7b2cff", "0x0a0a23"}, 7},
    {"velvet-orbit", "Velvet Orbit", "tamsin", 1920, 1080, 59.94, "60000/1001", 2, 276, 21,
     "spiral", {"0x001d3d", "0x00b4d8", "0x90e0ef", "0x3f37c9"}, 5},
    {"dune-lantern", "Dune Lantern", "okapi_loops", 1920, 1080, 24, "24", 4, 51, 8, "linear",
     {"0x2b1200", "0xd97706", "0xfcd34d", "0x7c2d12"}, 11},
    {"vertical-aurora", "Vertical Aurora", "rio.k", 1080, 1920, 50, "50", 2, 143, 15, "radial",
     {"0x02111b", "0x3ddc97", "0x8b5cf6", "0x0ea5e9"}, 13},
    {"citrus-haze", "Citrus Haze", "pellucid", 1920, 1080, 30, "30", 3, 9, 1, "circular",
     {"0x14532d", "0xfacc15", "0xfb923c", "0x065f46"}, 17},
    {"midnight-koi", "Midnight Koi", "marlowe", 1280, 720, 60, "60", 2, 230, 30, "spiral",
     {"0x0b1026", "0xf97316", "0xef4444", "0x1e3a8a"}, 19},
    {"moss-signal", "Moss Signal", "h.arendt", 1280, 720, 24, "24", 4, 17, 5, "linear",
     {"0x0f2e1d", "0x84cc16", "0x22d3ee", "0x052e16"}, 23},
    {"plasma-ledger", "Plasma Ledger", "candlewick", 1280, 720, 48, "48", 2.5, 64, 9, "radial",
     {"0x1e0538", "0xe879f9", "0x38bdf8", "0x4c1d95"}, 29},
    {"tiny-comet", "Tiny Comet", "pixelwren", 640, 360, 60, "60", 3, 120, 60, "circular",
     {"0x0c0a09", "0x60a5fa", "0xf472b6", "0x1e1b4b"}, 31},
    {"low-tide-lofi", "Low Tide Lo-fi", "sable", 854, 480, 30, "30", 3, 33, 2, "linear",
     {"0x082f49", "0x67e8f9", "0xfda4af", "0x164e63"}, 37},
    {"ultraviolet-wide", "Ultraviolet Wide", "kestrel.fx", 3840, 1600, 24, "24", 2, 301, 26,
     "spiral", {"0x12002b", "0x7c3aed", "0xdb2777", "0x0e7490"}, 41},
    {"rose-quartz-drift", "Rose Quartz Drift", "noor_av", 1280, 720, 25, "25", 3, 0, 0,
     "circular", {"0x3b0a2a", "0xf9a8d4", "0xc4b5fd", "0x831843"}, 43},
}};

} // namespace DevSeed
