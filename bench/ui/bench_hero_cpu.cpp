// CPU use of the signed-in app while Home's hero preview animates, against the same window
// minimized (`xdotool windowminimize`), each measured as process CPU time (/proc/PID/stat) over
// a few seconds. Minimized, the preview must not tick at all, so the goal is a ratio of 0 (what
// remains is the app's idle cost, not drawing).
#include "bench/eventloop.h"
#include "bench/ui/miniwm.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int settleMs = 2000;
constexpr int measureMs = 4000;

int fail(const char *why)
{
    std::printf("hero-cpu-minimized: failed (%s)\n", why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("no display; run inside scripts/with-session");
    MiniWindowManager wm;
    if (!wm.start())
        return fail("the display already has a window manager or cannot be reached");

    // Signed in, so the window opens on the tabs with Home and its animated hero.
    SharedState::Record record;
    SharedState::setAccount(record,
                            SharedState::Account{QStringLiteral("t"), QStringLiteral("a@b.c")},
                            SharedState::nowMs());
    SharedState::save(record);
    if (!SharedState::account())
        return fail("could not store the signed-in record; is a Secret Service running?");

    QProcess lumavesper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"));
    environment.insert(QStringLiteral("LUMAVESPER_REDUCE_MOTION"), QStringLiteral("0"));
    // A closed loopback port: nothing the app asks for leaves the machine.
    environment.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                       QStringLiteral("http://127.0.0.1:9"));
    lumavesper.setProcessEnvironment(environment);
    lumavesper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumavesper.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper"), {});
    if (!lumavesper.waitForStarted(10000))
        return fail("the app did not start");
    const qint64 pid = lumavesper.processId();
    auto stop = [&] {
        lumavesper.terminate();
        if (!lumavesper.waitForFinished(5000)) {
            lumavesper.kill();
            lumavesper.waitForFinished(5000);
        }
    };

    xcb_window_t window = 0;
    QElapsedTimer waited;
    waited.start();
    while (!(window = wm.windowOf(pid)) && waited.elapsed() < 20000
           && lumavesper.state() == QProcess::Running)
        spin(50);
    if (!window) {
        stop();
        return fail("the app's window did not appear");
    }

    spin(settleMs);
    const auto animating = cpuRate(pid, measureMs);

    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowminimize"), QString::number(window)});
    waited.restart();
    while (!wm.isIconified(window) && waited.elapsed() < 5000)
        spin(20);
    if (!wm.isIconified(window)) {
        stop();
        return fail("the window was not minimized");
    }
    spin(settleMs);
    const auto minimized = cpuRate(pid, measureMs);
    const bool running = lumavesper.state() == QProcess::Running;
    stop();
    if (!animating || !minimized || !running)
        return fail("the app went away during the measurement");

    std::printf("hero-cpu: animating %.1f ms CPU per second (%.1f %% of a core), minimized %.1f ms "
                "CPU per second, each over %.1f s\n",
                *animating, *animating / 10.0, *minimized, measureMs / 1000.0);
    std::printf("hero-cpu-minimized: ratio %.3f (goal 0: no ticks) minimized CPU / animating CPU\n",
                *animating > 0 ? *minimized / *animating : 0.0);
    return 0;
}
