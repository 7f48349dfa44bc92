// Start to first frame of the app window against a minimal Qt Quick window built in this tree,
// on the same display: each program is started with LUMAVESPER_QUIT_AFTER_FIRST_FRAME=1 and
// timed from start until its first frame is swapped, which it reports on the steady clock the
// two share (the time to exit is printed beside it: tearing down is not start-up), the two
// taking turns; medians over many runs. First
// signed out (the welcome screen; goal: at most 1.5 times the minimal window), then signed in
// (Home; goal: at most 2.0 times). Last, the memory of the signed-in app on Home against the
// minimal window: proportional set size a few seconds after start (goal: at most 1.5 times), with
// the private memory each wrote beside it.
// Two floors are printed beside the signed-out figure, with no goal: the minimal window drawing
// stock items of the welcome screen's kinds, and the same in a Qt Quick Controls window.
#include "bench/eventloop.h"
#include "bench/median.h"
#include "bench/settled.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 25;
constexpr int warmups = 2;
constexpr double goal = 1.5;
constexpr double homeGoal = 2.0;
constexpr double memoryGoal = 1.5;
constexpr int memoryRuns = 3;
constexpr int memorySettleMs = 3000;

// Proportional set size of pid in KiB, and the private memory it wrote (heap, stacks, anonymous
// maps, its libraries' data). The shared libraries' share of PSS, and their clean pages that
// count as private while no other process maps them, move with what else runs on the machine;
// the written part only with the program.
struct Memory {
    double pssKb = -1;
    double privateDirtyKb = -1;
};

Memory memoryOf(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return {};
    Memory memory;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const auto kb = [&line] {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        };
        if (line.startsWith("Pss:"))
            memory.pssKb = kb();
        else if (line.startsWith("Private_Dirty:"))
            memory.privateDirtyKb = kb();
    }
    return memory;
}

// Memory of program a few seconds after it started; negative figures when it did not stay up.
Memory settledMemory(const QString &program, const QProcessEnvironment &environment)
{
    return settled<Memory>(program, environment, memorySettleMs, memoryOf);
}

// One start: milliseconds to the first frame (as the program itself reports it) and to exit.
struct Start {
    double firstFrameMs = -1;
    double exitMs = -1;
};

// A start, or one with negative times when the program failed, did not report its first frame
// or did not quit by itself.
Start startOnce(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The programs stamp their first frame on the same steady clock.
    const auto started = std::chrono::steady_clock::now();
    process.start(program, {});
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    const auto exited = std::chrono::steady_clock::now();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    long long frameNs = -1;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first-frame-ns "))
            frameNs = line.mid(15).trimmed().toLongLong();
    }
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    if (frameNs < startNs)
        return {};
    return {double(frameNs - startNs) / 1e6,
            std::chrono::duration<double, std::milli>(exited - started).count()};
}

// One program's starts.
struct Starts {
    std::vector<double> firstFrame, exit;
};

} // namespace

// The programs' start times, taking turns (each round starts with the next one); one Starts per
// program, or none when a run failed.
std::vector<Starts> interleaved(const QStringList &programs,
                                const QProcessEnvironment &environment);

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString appProgram = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper");
    const QString reference =
        QCoreApplication::applicationDirPath() + QStringLiteral("/lumavesper-minimal-window");
    // The floor under any real first frame: the same minimal window drawing a few stock items
    // of the kinds the welcome screen shows.
    const QString stock =
        QCoreApplication::applicationDirPath() + QStringLiteral("/lumavesper-stock-window");
    // The toolkit's floor: those items in a Qt Quick Controls window, with a stock Button.
    const QString controls =
        QCoreApplication::applicationDirPath() + QStringLiteral("/lumavesper-controls-window");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("startup-first-frame: failed (no display; run inside scripts/with-session)\n");
        return 1;
    }
    for (const QString &program : {appProgram, reference, stock, controls}) {
        if (!QFileInfo(program).isExecutable()) {
            std::printf("startup-first-frame: failed (%s is not built)\n", qPrintable(program));
            return 1;
        }
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    // A closed loopback port: nothing the app asks for leaves the machine.
    environment.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                       QStringLiteral("http://127.0.0.1:9"));

    const std::vector<Starts> out =
        interleaved({appProgram, reference, stock, controls}, environment);
    if (out.empty())
        return 1;
    const Starts &signedOut = out[0];
    const Starts &minimal = out[1];
    const double appMs = median(signedOut.firstFrame);
    const double referenceMs = median(minimal.firstFrame);
    std::printf("startup-first-frame: ratio %.2f (goal ≤ %.1f) app signed out median %.1f ms, "
                "minimal Qt Quick window median %.1f ms to the first frame; to exit %.1f and "
                "%.1f ms (%.2f); %d interleaved runs each\n",
                appMs / referenceMs, goal, appMs, referenceMs, median(signedOut.exit),
                median(minimal.exit), median(signedOut.exit) / median(minimal.exit), runs);
    const double stockMs = median(out[2].firstFrame);
    std::printf("startup-stock-floor: ratio %.2f (printed floor, no goal) the minimal window "
                "drawing stock items of the welcome screen's kinds (a fade, two texts, a gradient "
                "capsule, an SVG) median %.1f ms to the first frame against its plain %.1f ms; "
                "the app signed out is %.2f times it\n",
                stockMs / referenceMs, stockMs, referenceMs, appMs / stockMs);
    const double controlsMs = median(out[3].firstFrame);
    std::printf("startup-controls-floor: ratio %.2f (printed floor, no goal) the same stock items "
                "in a Qt Quick Controls ApplicationWindow with a stock Button median %.1f ms to "
                "the first frame against the plain window's %.1f ms (%.2f times the stock "
                "items alone); the app signed out is %.2f times it\n",
                controlsMs / referenceMs, controlsMs, referenceMs, controlsMs / stockMs,
                appMs / controlsMs);

    // Signed in: the first frame shows Home.
    SharedState::Record record;
    SharedState::setAccount(record,
                            SharedState::Account{QStringLiteral("t"), QStringLiteral("a@b.c")},
                            SharedState::nowMs());
    SharedState::save(record);
    if (!SharedState::account()) {
        std::printf("startup-home: failed (could not store the signed-in record; is a Secret "
                    "Service running?)\n");
        return 1;
    }
    const std::vector<Starts> in = interleaved({appProgram, reference}, environment);
    if (in.empty())
        return 1;
    const Starts &signedIn = in[0];
    const Starts &homeMinimal = in[1];
    const double homeMs = median(signedIn.firstFrame);
    const double homeReferenceMs = median(homeMinimal.firstFrame);
    std::printf(
        "startup-home: ratio %.2f (goal ≤ %.1f) app signed in, to its first frame on Home, median "
        "%.1f ms, minimal Qt Quick window median %.1f ms; to exit %.1f and %.1f ms (%.2f); %d "
        "interleaved runs each\n",
        homeMs / homeReferenceMs, homeGoal, homeMs, homeReferenceMs, median(signedIn.exit),
        median(homeMinimal.exit), median(signedIn.exit) / median(homeMinimal.exit), runs);

    QProcessEnvironment staying = environment;
    staying.remove(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"));
    std::vector<double> appKb, referenceKb, appDirtyKb, referenceDirtyKb;
    for (int i = 0; i < memoryRuns; ++i) {
        const Memory a = settledMemory(appProgram, staying);
        const Memory r = settledMemory(reference, staying);
        if (a.pssKb < 0 || r.pssKb < 0 || a.privateDirtyKb < 0 || r.privateDirtyKb < 0) {
            std::printf("home-memory: failed (a program did not stay up)\n");
            return 1;
        }
        appKb.push_back(a.pssKb);
        referenceKb.push_back(r.pssKb);
        appDirtyKb.push_back(a.privateDirtyKb);
        referenceDirtyKb.push_back(r.privateDirtyKb);
    }
    std::printf("home-memory: ratio %.2f (goal ≤ %.1f) app signed in on Home %.1f MiB PSS, minimal "
                "Qt Quick "
                "window %.1f MiB, %.1f s after start, medians of %d; private memory written "
                "(Private_Dirty) %.1f against %.1f MiB (%.2f)\n",
                median(appKb) / median(referenceKb), memoryGoal, median(appKb) / 1024,
                median(referenceKb) / 1024, memorySettleMs / 1000.0, memoryRuns,
                median(appDirtyKb) / 1024, median(referenceDirtyKb) / 1024,
                median(appDirtyKb) / median(referenceDirtyKb));
    return 0;
}

std::vector<Starts> interleaved(const QStringList &programs, const QProcessEnvironment &environment)
{
    std::vector<Starts> starts(programs.size());
    for (int i = 0; i < warmups + runs; ++i) {
        // Rotate which goes first, so none always starts on a warmer system.
        for (qsizetype k = 0; k < programs.size(); ++k) {
            const qsizetype which = (i + k) % programs.size();
            const Start start = startOnce(programs[which], environment);
            if (start.firstFrameMs < 0) {
                std::printf("startup-first-frame: failed (%s did not show a frame and quit)\n",
                            qPrintable(QFileInfo(programs[which]).fileName()));
                return {};
            }
            if (i >= warmups) {
                starts[which].firstFrame.push_back(start.firstFrameMs);
                starts[which].exit.push_back(start.exitMs);
            }
        }
    }
    return starts;
}
