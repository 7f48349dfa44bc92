// One frame of the Home hero's preview (604 × 230 points, sky and candles, corners of 24 points)
// at device pixel ratios 1 and 2, as a share of a 60 Hz frame (16.7 ms): what the item draws
// for the scene graph each tick, the small sky, the overlay and its rounded edge. Each sample is
// the mean of a burst of consecutive frames (time advancing by 1/60 s, as when animating); the
// figure is the median of the samples. Goal: at most 5 % of the frame.
#include "bench/median.h"

#include "app/skins/skinpreview.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double frameBudgetMs = 1000.0 / 60.0;
constexpr double goal = 0.05;
constexpr int samples = 31;
constexpr int burst = 30;
const QSizeF hero(604, 230);
constexpr qreal radius = 24;

// Mean milliseconds per frame over one burst.
double burstMs(qreal dpr, double &t, quint64 &checksum)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < burst; ++i) {
        const PreviewCanvas::Layers frame =
            SkinPreview::frameLayers(hero, dpr, t, true, true, radius);
        // Read the result, so no part of the work can be skipped.
        checksum += frame.sky.pixel(frame.sky.width() / 2, frame.sky.height() / 3)
            + frame.overlay.pixel(0, frame.overlay.height() / 2);
        t += 1.0 / 60.0;
    }
    return double(timer.nsecsElapsed()) / 1e6 / burst;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pure drawing into images: no window is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    double t = 788918400.0;
    quint64 checksum = 0;
    const qreal ratios[] = {1, 2};
    std::vector<double> times[2];
    for (int i = 0; i < 3; ++i)
        for (const qreal dpr : ratios)
            burstMs(dpr, t, checksum);
    // The two ratios take turns, so a change of machine load falls on both alike.
    for (int i = 0; i < samples; ++i)
        for (std::size_t r = 0; r < 2; ++r)
            times[r].push_back(burstMs(ratios[r], t, checksum));
    for (std::size_t r = 0; r < 2; ++r) {
        const double ms = median(times[r]);
        const double ratio = ms / frameBudgetMs;
        std::printf("hero-frame@%dx: ratio %.3f (goal ≤ %.2f) %.3f ms of a %.1f ms frame, "
                    "median of %d bursts of %d frames\n",
                    int(ratios[r]), ratio, goal, ms, frameBudgetMs, samples, burst);
    }
    std::fflush(stdout);
    return checksum == 0 ? 1 : 0;
}
