#pragma once

#include <QCoreApplication>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <mutex>

// For start-up measurements: under LUMAVESPER_QUIT_AFTER_FIRST_FRAME=1, once `window`'s first
// frame is swapped, prints when that was on the steady clock ("first-frame-ns N") and quits, so
// what exiting costs is not counted as start-up. Header-only: the bare reference window of the
// benchmarks uses it without linking anything of the app.
inline void quitAfterFirstFrameWhenAsked(QQuickWindow *window)
{
    if (!window || qEnvironmentVariable("LUMAVESPER_QUIT_AFTER_FIRST_FRAME") != QLatin1String("1"))
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
        static std::once_flag once;
        std::call_once(once, [] {
            std::printf(
                "first-frame-ns %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count()));
            std::fflush(stdout);
        });
        },
        Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
}
