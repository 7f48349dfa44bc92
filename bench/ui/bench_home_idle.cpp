// Idle Home, signed in, against a bare Qt Quick window that shows only the same preview item at
// the same size and place. Each side is a fresh process of this program (--measure home|bare),
// the two taking turns; each settles, then counts over a few seconds its own CPU time (all its
// threads, /proc/self/stat), the frames its window swapped and the preview's ticks.
// Goals: Home draws at most one frame per tick of its preview (ratio ≤ 1.0), and costs at most
// 1.2 times the CPU of the bare window.
// Beside them, with no goal: Home against a window that draws Home's pixels with the fewest nodes
// Qt allows (a third process in each round), and that window against the bare one.
#include "app/session/session.h"
#include "app/skins/skinpreview.h"
#include "app/ui/startup.h"
#include "bench/eventloop.h"
#include "bench/frames.h"
#include "bench/median.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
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

// What Home shows, drawn with the fewest nodes Qt allows, written to dir/floor.qml: Home's frame
// grabbed as one static full-window texture, the same preview item at the hero's place, and over
// it what the app blends again at each tick: the hero's shade, title and button as one texture
// cropped to the part they cover, and the hero's outline as a bare border.
bool writeFloor(QQuickWindow *window, QQuickItem *preview, const QString &dir)
{
    QQuickItem *hero = preview->parentItem();
    const QRectF heroRect = hero->mapRectToScene(hero->boundingRect());
    const QRectF at = preview->mapRectToScene(preview->boundingRect());
    // Parts over the preview that cover only part of the hero (the shade and what is on it); the
    // outline is the one that spans it.
    QRectF over;
    QQuickItem *outline = nullptr;
    for (QQuickItem *child : hero->childItems()) {
        if (child == preview || !child->isVisible())
            continue;
        const QRectF r = child->mapRectToScene(child->boundingRect());
        if (r == heroRect)
            outline = child;
        else
            over |= r;
    }
    const QObject *border = outline ? outline->property("border").value<QObject *>() : nullptr;
    if (!border || over.isEmpty() || !window->grabWindow().save(dir + QStringLiteral("/home.png")))
        return false;
    preview->setVisible(false);
    outline->setVisible(false);
    const auto grab = hero->grabToImage();
    const bool grabbed = grab && waitFor([&] { return !grab->image().isNull(); }, 10000);
    preview->setVisible(true);
    outline->setVisible(true);
    if (!grabbed)
        return false;
    const QRect crop = over.translated(-heroRect.topLeft()).toAlignedRect();
    if (!grab->image().copy(crop).save(dir + QStringLiteral("/over.png")))
        return false;
    QFile qml(dir + QStringLiteral("/floor.qml"));
    if (!qml.open(QIODevice::WriteOnly))
        return false;
    const QColor stroke = border->property("color").value<QColor>();
    qml.write(
        QStringLiteral("import QtQuick\nimport Lumavesper.Skins\n"
                       "Window { width: %1; height: %2; visible: true\n"
                       "  Image { source: \"home.png\"; cache: false }\n"
                       "  SkinPreview { objectName: \"heroPreview\"; x: %3; y: %4; width: %5; "
                       "height: %6\n"
                       "    cornerRadius: 24; candles: true; sky: true }\n"
                       "  Image { source: \"over.png\"; cache: false; x: %7; y: %8 }\n"
                       "  Rectangle { x: %9; y: %10; width: %11; height: %12; radius: 24; "
                       "color: \"transparent\"; border.width: 1; border.color: \"%13\" } }\n")
            .arg(window->width())
            .arg(window->height())
            .arg(at.x())
            .arg(at.y())
            .arg(at.width())
            .arg(at.height())
            .arg(heroRect.x() + crop.x())
            .arg(heroRect.y() + crop.y())
            .arg(heroRect.x())
            .arg(heroRect.y())
            .arg(heroRect.width())
            .arg(heroRect.height())
            .arg(stroke.name(QColor::HexArgb))
            .toUtf8());
    return true;
}

// One side, in this process: prints "cpu-ms/s frames/s ticks/s x y w h". Home, given a
// directory, also leaves its same-pixels floor there; the floor side loads it from there.
int measure(const QString &mode, const QRectF &at, const QString &dir)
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
    } else if (mode == QLatin1String("floor")) {
        engine->load(QUrl::fromLocalFile(dir + QStringLiteral("/floor.qml")));
        if (!engine->rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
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
    if (mode == QLatin1String("home") && !dir.isEmpty() && !writeFloor(window, preview, dir))
        return 1;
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

bool runOnce(const QString &mode, const QRectF &at, Sample *sample, const QString &dir = {})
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
                   QString::number(at.height()), dir});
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
    if (argc == 8 && qstrcmp(argv[1], "--measure") == 0) {
        Startup::prepare();
        // Home is drawn as the app draws it; the bare window keeps Qt's defaults.
        if (qstrcmp(argv[2], "home") == 0)
            Startup::leaveOutDepthBuffer();
        QGuiApplication app(argc, argv);
        Startup::configure(app);
        return measure(QString::fromLatin1(argv[2]),
                       QRectF(atof(argv[3]), atof(argv[4]), atof(argv[5]), atof(argv[6])),
                       QString::fromLocal8Bit(argv[7]));
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("home-idle-frames: failed (no display; run inside scripts/with-session)\n");
        return 1;
    }
    // Where Home puts its hero, for the bare window to put the same item there.
    Sample first;
    QTemporaryDir floorDir;
    if (!runOnce(QStringLiteral("home"), {}, &first, floorDir.path())) {
        std::printf("home-idle-frames: failed (Home did not animate its preview)\n");
        return 1;
    }
    std::vector<double> homeCpu, bareCpu, cpuRatios, frameRatios, homeFrames, homeTicks, bareFrames;
    // CPU per frame drawn: on a loaded machine the two may not draw as many frames a second.
    std::vector<double> homePerFrame, barePerFrame, perFrameRatios;
    std::vector<double> floorCpu, homeToFloor, floorToBare, floorPerFrame, homeToFloorPerFrame;
    for (int i = 0; i < runs; ++i) {
        Sample home, bare, floor;
        // The three take turns, each round starting with the next one.
        const std::array<std::pair<QString, Sample *>, 3> sides{
            {{QStringLiteral("home"), &home},
             {QStringLiteral("bare"), &bare},
             {QStringLiteral("floor"), &floor}}};
        bool ok = true;
        for (std::size_t k = 0; k < sides.size() && ok; ++k) {
            const auto &[mode, sample] = sides[(std::size_t(i) + k) % sides.size()];
            ok = runOnce(mode, first.at, sample,
                         mode == QLatin1String("floor") ? floorDir.path() : QString());
        }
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
        floorCpu.push_back(floor.cpu);
        homeToFloor.push_back(home.cpu / floor.cpu);
        floorToBare.push_back(floor.cpu / bare.cpu);
        floorPerFrame.push_back(floor.cpu / floor.frames);
        homeToFloorPerFrame.push_back(home.cpu / home.frames / (floor.cpu / floor.frames));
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
    std::printf(
        "home-idle-same-pixels: ratio %.2f (no goal: Home against the fewest nodes Qt allows for "
        "its pixels) Home %.1f ms CPU/s against a window of Home's size showing Home's grabbed "
        "frame as one texture, the same preview item at its place and the hero's shade, title and "
        "button as one texture over it %.1f ms CPU/s (ratios %s; per frame drawn %.2f, %.1f ms); "
        "that window against the bare preview window %.2f (ratios %s): Qt's whole-window repaint "
        "at each tick; medians of the same %d rounds\n",
        median(homeToFloor), median(homeCpu), median(floorCpu), spread(homeToFloor).c_str(),
        median(homeToFloorPerFrame), median(floorPerFrame), median(floorToBare),
        spread(floorToBare).c_str(), runs);
    return 0;
}
