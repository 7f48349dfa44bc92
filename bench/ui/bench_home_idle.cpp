// Idle Home, signed in, against a bare Qt Quick window that shows only the same preview item at
// the same size and place. Each side is a fresh process of this program (--measure home|bare),
// the two taking turns; each settles, then counts over a few seconds its own CPU time (all its
// threads, /proc/self/stat), the frames its window swapped and the preview's ticks.
// Goals: Home draws at most one frame per tick of its preview (ratio ≤ 1.0), and costs at most
// 1.2 times the CPU of the bare window.
#include "app/session/session.h"
#include "app/skins/skinpreview.h"
#include "app/ui/startup.h"
#include "bench/eventloop.h"
#include "bench/frames.h"
#include "bench/median.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

namespace {

constexpr int runs = 5;
constexpr int settleMs = 1500;
constexpr int measureMs = 4000;
constexpr double framesGoal = 1.0;
constexpr double cpuGoal = 1.2;

QQuickItem *findNamed(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *hit = findNamed(child, name))
            return hit;
    }
    return nullptr;
}

// One side, in this process: prints "cpu-ms/s frames/s ticks/s x y w h".
int measure(const QString &mode, const QRectF &at)
{
    SharedState::setKeychain(std::make_shared<MemoryKeychain>());
    std::unique_ptr<Session> session;
    auto engine = Startup::createEngine();
    QQuickWindow *window = nullptr;
    if (mode == QLatin1String("home")) {
        SharedState::Record record;
        SharedState::setAccount(record,
                                SharedState::Account{QStringLiteral("t"), QStringLiteral("a@b.c")},
                                SharedState::nowMs());
        SharedState::save(record);
        session = std::make_unique<Session>();
        LVTest::wait(session->loaded());
        window = Startup::loadMainWindow(*engine, *session);
    } else {
        engine->loadData(
            QStringLiteral(
                "import QtQuick\nimport Lumavesper.Skins\n"
                "Window { width: 560; height: 760; visible: true; color: Qt.rgba(0.039, 0.035, "
                "0.063, 1)\n"
                "  SkinPreview { objectName: \"heroPreview\"; x: %1; y: %2; width: %3; height: %4\n"
                "    cornerRadius: 24; candles: true; sky: true } }")
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .toUtf8());
        if (!engine->rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    }
    if (!window)
        return 1;
    QQuickItem *preview = nullptr;
    if (!waitFor(
            [&] {
        return window->isExposed()
            && (preview = findNamed(window->contentItem(), QStringLiteral("heroPreview")));
            },
            20000)
        || !nextFrame(window))
        return 1;
    spin(settleMs);
    if (!preview->property("animating").toBool())
        return 1;
    const qint64 self = QCoreApplication::applicationPid();
    // Counted on the render thread, which may still be in a call as it is disconnected.
    const auto frames = std::make_shared<std::atomic<int>>(0);
    const auto counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
    const qint64 ticksBefore = preview->property("ticks").toLongLong();
    QElapsedTimer wall;
    wall.start();
    const auto before = cpuMs(self);
    spin(measureMs);
    const auto after = cpuMs(self);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    const qint64 ticks = preview->property("ticks").toLongLong() - ticksBefore;
    if (!before || !after || ticks <= 0)
        return 1;
    const QRectF rect = preview->mapRectToScene(preview->boundingRect());
    std::printf("%.3f %.3f %.3f %.1f %.1f %.1f %.1f\n", (*after - *before) / seconds,
                *frames / seconds, double(ticks) / seconds, rect.x(), rect.y(), rect.width(),
                rect.height());
    std::fflush(stdout);
    return 0;
}

struct Sample {
    double cpu = 0, frames = 0, ticks = 0;
    QRectF at;
};

bool runOnce(const QString &mode, const QRectF &at, Sample *sample)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMAVESPER_REDUCE_MOTION"), QStringLiteral("0"));
    // A closed loopback port: nothing the app asks for leaves the machine.
    environment.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                       QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("LUMAVESPER_BROWSER"), QStringLiteral("true"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--measure"), mode, QString::number(at.x()),
                   QString::number(at.y()), QString::number(at.width()),
                   QString::number(at.height())});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    const QList<QByteArray> f =
        process.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    if (f.size() != 7)
        return false;
    *sample = {f[0].toDouble(), f[1].toDouble(), f[2].toDouble(),
               QRectF(f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble())};
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 7 && qstrcmp(argv[1], "--measure") == 0) {
        Startup::prepare();
        // Home is drawn as the app draws it; the bare window keeps Qt's defaults.
        if (qstrcmp(argv[2], "home") == 0)
            Startup::leaveOutDepthBuffer();
        QGuiApplication app(argc, argv);
        Startup::configure(app);
        return measure(QString::fromLatin1(argv[2]),
                       QRectF(atof(argv[3]), atof(argv[4]), atof(argv[5]), atof(argv[6])));
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("home-idle-frames: failed (no display; run inside scripts/with-session)\n");
        return 1;
    }
    // Where Home puts its hero, for the bare window to put the same item there.
    Sample first;
    if (!runOnce(QStringLiteral("home"), {}, &first)) {
        std::printf("home-idle-frames: failed (Home did not animate its preview)\n");
        return 1;
    }
    std::vector<double> homeCpu, bareCpu, cpuRatios, frameRatios, homeFrames, homeTicks, bareFrames;
    // CPU per frame drawn: on a loaded machine the two may not draw as many frames a second.
    std::vector<double> homePerFrame, barePerFrame, perFrameRatios;
    for (int i = 0; i < runs; ++i) {
        Sample home, bare;
        const bool homeFirst = i % 2 == 0;
        const bool ok = homeFirst ? runOnce(QStringLiteral("home"), first.at, &home)
                && runOnce(QStringLiteral("bare"), first.at, &bare)
                                  : runOnce(QStringLiteral("bare"), first.at, &bare)
                && runOnce(QStringLiteral("home"), first.at, &home);
        if (!ok) {
            std::printf("home-idle-frames: failed (a run did not animate its preview)\n");
            return 1;
        }
        homeCpu.push_back(home.cpu);
        bareCpu.push_back(bare.cpu);
        cpuRatios.push_back(home.cpu / bare.cpu);
        frameRatios.push_back(home.frames / home.ticks);
        homeFrames.push_back(home.frames);
        homeTicks.push_back(home.ticks);
        bareFrames.push_back(bare.frames);
        homePerFrame.push_back(home.cpu / home.frames);
        barePerFrame.push_back(bare.cpu / bare.frames);
        perFrameRatios.push_back(home.cpu / home.frames / (bare.cpu / bare.frames));
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1–%2")
            .arg(v.front(), 0, 'f', 2)
            .arg(v.back(), 0, 'f', 2)
            .toStdString();
    };
    std::printf(
        "home-idle-frames: ratio %.2f (goal ≤ %.1f) Home drew %.1f frames/s while its preview "
        "ticked %.1f times/s (ratios %s); the bare window drew %.1f frames/s; medians of %d "
        "fresh processes, %.1f s each after %.1f s\n",
        median(frameRatios), framesGoal, median(homeFrames), median(homeTicks),
        spread(frameRatios).c_str(), median(bareFrames), runs, measureMs / 1000.0,
        settleMs / 1000.0);
    std::printf(
        "home-idle-cpu: ratio %.2f (goal ≤ %.1f) Home %.1f ms CPU/s, a bare Qt Quick window "
        "with the same preview item (%.0f×%.0f at %.0f,%.0f) %.1f ms CPU/s (ratios %s); "
        "medians of %d interleaved fresh processes; per frame drawn %.1f against %.1f ms CPU "
        "(%.2f)\n",
        median(cpuRatios), cpuGoal, median(homeCpu), first.at.width(), first.at.height(),
        first.at.x(), first.at.y(), median(bareCpu), spread(cpuRatios).c_str(), runs,
        median(homePerFrame), median(barePerFrame), median(perFrameRatios));
    return 0;
}
