// The Workshop in the app's real window against the local service, signed in:
// - CPU time of the app while a 1080p loop plays in the detail sheet, against a bare Qt Quick
//   window playing the same loop in a VideoOutput of the same size at the same place;
//   interleaved windows of the same wall length. Goal: ≤ 1.3. gst-launch-1.0's playbin into a
//   fake sink (decoding alone, nothing drawn) is printed as the floor, and beside it the
//   renderer's floor for the same pixels: the app's grabbed frame as one texture under the same
//   loop, dim and candles.
// - The time from opening the sheet to its first video frame on screen, against a budget.
// - Scrolling a grid of 200 tiles at a steady speed, each side in a process of its own: CPU per
//   drawn frame against a bare GridView of the same posters (goal ≤ 1.3), and the app's frames
//   over 25 ms when pinned to two cores with taskset (goal: none).
#include "app/service/workshopskin.h"
#include "app/session/session.h"
#include "app/ui/screens/workshop/workshopfeedmodel.h"
#include "app/ui/screens/workshop/workshopstate.h"
#include "bench/frames.h"
#include "bench/median.h"
#include "tests/ui/uitest.h"
#include "tools/devservice/seed.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

namespace {

// The longest seeded 1080p loop (1920×1080, 24 fps, 4 s): gst-launch plays it once, so its
// measuring window has to fit inside one play.
constexpr char videoSkin[] = "dune-lantern";
constexpr int cpuRuns = 5;
constexpr int warmupMs = 700;
constexpr int windowMs = 2500;
constexpr double cpuGoal = 1.3;
constexpr int opens = 7;
constexpr double firstFrameBudgetMs = 500;
constexpr int tiles = 200;
constexpr double scrollSpeed = 1200; // points per second
constexpr double frameBudgetMs = 1000.0 / 60;
// Swaps follow vsync, so an interval jitters around the budget; one that is half a frame late
// skipped a vsync: that frame missed.
constexpr double missedAfterMs = frameBudgetMs * 1.5;
constexpr int steadyAfterMs = 500;
constexpr int gridRuns = 3;
constexpr int pinnedRuns = 3;
constexpr double gridGoal = 1.3;
const QSize windowSize{1200, 900};

QObject *search(QObject *from, const QString &name, QSet<QObject *> &seen)
{
    if (!from || seen.contains(from))
        return nullptr;
    seen.insert(from);
    if (from->objectName() == name)
        return from;
    for (QObject *child : from->children()) {
        if (QObject *hit = search(child, name, seen))
            return hit;
    }
    if (auto *item = qobject_cast<QQuickItem *>(from)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *hit = search(child, name, seen))
                return hit;
        }
    }
    return nullptr;
}

template<typename T = QQuickItem>
T *find(QQuickWindow *window, const QString &name)
{
    QSet<QObject *> seen;
    if (QObject *hit = search(window, name, seen))
        return qobject_cast<T *>(hit);
    return qobject_cast<T *>(search(window->contentItem(), name, seen));
}

int fail(const char *name, const char *why)
{
    std::printf("%s: failed (%s)\n", name, why);
    return 1;
}

// The app's main window on the Workshop tab, its feed loaded.
struct App {
    std::unique_ptr<Session> session;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    bool open(int expectedRows)
    {
        session = std::make_unique<Session>();
        engine = Startup::createEngine();
        window = Startup::loadMainWindow(*engine, *session);
        if (!window)
            return false;
        window->resize(windowSize);
        window->requestActivate();
        if (!waitFor([&] { return window->isExposed() && find(window, "mainTabBar"); }, 20000))
            return false;
        find(window, "mainTabBar")->setProperty("currentIndex", 2);
        return waitFor(
                   [&] {
            auto *s = find<WorkshopState>(window, "workshopState");
            return s && !s->busy() && s->feed()->rowCount() == expectedRows;
                   },
                   20000)
            && nextFrame(window);
    }
    ~App()
    {
        engine.reset();
        session.reset();
    }
    [[nodiscard]] WorkshopState *state() const
    {
        return find<WorkshopState>(window, "workshopState");
    }
    [[nodiscard]] int rowOf(const QString &id) const
    {
        const auto &items = state()->feed()->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].id == id)
                return i;
        }
        return -1;
    }
    [[nodiscard]] QObject *sheet() const { return find<QObject>(window, "workshopSheet"); }
};

// The sink of the video output inside `item`, if any.
QVideoSink *videoSinkIn(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (auto *sink = item->property("videoSink").value<QVideoSink *>())
        return sink;
    for (QQuickItem *child : item->childItems()) {
        if (QVideoSink *sink = videoSinkIn(child))
            return sink;
    }
    return nullptr;
}

// The sheet's video view, once the player has been given one.
QVideoSink *videoSink(QQuickWindow *window)
{
    auto *layer = find(window, "videoLayer");
    return videoSinkIn(layer ? layer->property("item").value<QQuickItem *>() : nullptr);
}

bool posterShown(QQuickWindow *window)
{
    auto *picture = find(window, "pictureArea");
    if (!picture)
        return false;
    for (QQuickItem *child : picture->childItems()) {
        if (child->inherits("QQuickImage") && child->property("status").toInt() == 1) // Ready
            return true;
    }
    return false;
}

struct Open {
    double posterMs = -1, videoMs = -1;
};

// Opens the sheet of a row; returns when its first video frame has been drawn.
std::optional<Open> openSheet(App &app, int row)
{
    QElapsedTimer timer;
    timer.start();
    Open open;
    QMetaObject::invokeMethod(find(app.window, "workshopView"), "openSkin", Q_ARG(QVariant, row));
    const bool ok = waitFor(
        [&] {
        if (open.posterMs < 0 && posterShown(app.window))
            open.posterMs = double(timer.nsecsElapsed()) / 1e6;
        QVideoSink *sink = videoSink(app.window);
        return sink && sink->videoFrame().isValid();
        },
        20000);
    if (!ok || !nextFrame(app.window))
        return std::nullopt;
    open.videoMs = double(timer.nsecsElapsed()) / 1e6;
    if (open.posterMs < 0)
        open.posterMs = open.videoMs;
    return open;
}

bool closeSheet(App &app)
{
    QObject *sheet = app.sheet();
    QMetaObject::invokeMethod(sheet, "close");
    return waitFor([&] { return !sheet->property("visible").toBool(); }, 5000)
        && nextFrame(app.window);
}

// gst-launch-1.0 playing url once, video only, to a fake sink in real time; CPU per second over
// the window after the warm-up, or nothing when it ended or failed before the window did.
std::optional<double> referenceRate(const QString &url)
{
    QProcess gst;
    gst.setProcessChannelMode(QProcess::MergedChannels);
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("playbin"), QStringLiteral("uri=") + url,
               QStringLiteral("flags=video"), QStringLiteral("audio-sink=fakesink"),
               QStringLiteral("video-sink=fakesink sync=true")});
    if (!gst.waitForStarted(5000))
        return std::nullopt;
    QByteArray output;
    const bool playing = waitFor(
        [&] {
        output += gst.readAll();
        return output.contains("Setting pipeline to PLAYING") || gst.state() != QProcess::Running;
        },
        10000);
    std::optional<double> rate;
    if (playing && gst.state() == QProcess::Running) {
        spin(warmupMs);
        rate = cpuRate(gst.processId(), windowMs);
        output += gst.readAll();
        if (gst.state() != QProcess::Running || output.contains("EOS"))
            rate.reset();
    }
    gst.terminate();
    if (!gst.waitForFinished(5000)) {
        gst.kill();
        gst.waitForFinished(5000);
    }
    return rate;
}

// CPU per second of this process while `window` plays, after the warm-up; its VideoOutput is
// named "out".
std::optional<double> playRate(QQuickWindow *window, QObject *player, qint64 self,
                               double *framesPerSecond = nullptr)
{
    window->show();
    QMetaObject::invokeMethod(player, "play");
    auto *out = window->findChild<QQuickItem *>(QStringLiteral("out"));
    const bool playing = waitFor(
        [&] {
        QVideoSink *sink = videoSinkIn(out);
        return sink && sink->videoFrame().isValid();
        },
        20000);
    std::optional<double> r;
    // A still frame under the video is put in once the loop plays: with it there from the start,
    // Qt Multimedia's sink showed no frame at all in nearly every try here.
    if (auto *frame = window->findChild<QQuickItem *>(QStringLiteral("frame")))
        frame->setProperty("source", frame->property("later"));
    if (playing && nextFrame(window)) {
        spin(warmupMs);
        // Counted on the render thread, which may still be in a call as it is disconnected.
        const auto frames = std::make_shared<std::atomic<int>>(0);
        QMetaObject::Connection counting;
        if (framesPerSecond)
            counting = QObject::connect(
                window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; },
                Qt::DirectConnection);
        r = cpuRate(self, windowMs);
        if (framesPerSecond) {
            QObject::disconnect(counting);
            *framesPerSecond = *frames * 1000.0 / windowMs;
        }
    }
    QMetaObject::invokeMethod(player, "stop");
    window->hide();
    return r;
}

// A bare Qt Quick window of the app's size playing url in a VideoOutput at rect, as the sheet
// shows it (cropped to fill, muted, looping).
struct BareVideo {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QObject *player = nullptr;

    bool open(const QString &url, const QRectF &rect)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->loadData(
            QStringLiteral("import QtQuick\nimport QtMultimedia\n"
                           "Window { width: %1; height: %2; visible: false; color: Qt.rgba(0.039, "
                           "0.035, 0.063, 1)\n"
                           "  MediaPlayer { id: player; objectName: \"player\"; source: \"%3\"; "
                           "videoOutput: out\n"
                           // Looped as the app loops: back to the start at the end (Qt 6.4's own
                           // looping stops there).
                           "    onMediaStatusChanged: if (mediaStatus === MediaPlayer.EndOfMedia) "
                           "{ player.setPosition(0); player.play() } }\n"
                           "  VideoOutput { id: out; objectName: \"out\"; x: %4; y: %5; width: %6; "
                           "height: %7\n"
                           "    fillMode: VideoOutput.PreserveAspectCrop } }")
                .arg(windowSize.width())
                .arg(windowSize.height())
                .arg(url)
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height())
                .toUtf8());
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        player = window ? window->findChild<QObject *>(QStringLiteral("player")) : nullptr;
        return player != nullptr;
    }

    std::optional<double> rate(qint64 self) { return playRate(window, player, self); }
};

// The fewest nodes Qt allows for what the app's window shows with the sheet playing: the app's
// own frame, grabbed once, as one static full-window texture; over it the same loop in a
// VideoOutput at the sheet's picture area, and what moves over the video there: the 0.22 dim and
// the candles. What the app costs above this is ours; what this costs above the bare video window
// is Qt repainting the whole window at each video frame.
struct SamePixels {
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QObject *player = nullptr;

    bool open(const QString &url, const QRectF &rect, const QString &frame)
    {
        engine = Startup::createEngine();
        engine->loadData(
            QStringLiteral("import QtQuick\nimport QtMultimedia\nimport Lumavesper.Skins\n"
                           "Window { width: %1; height: %2; visible: false; color: Qt.rgba(0.039, "
                           "0.035, 0.063, 1)\n"
                           "  MediaPlayer { id: player; objectName: \"player\"; source: \"%3\"; "
                           "videoOutput: out\n"
                           "    onMediaStatusChanged: if (mediaStatus === MediaPlayer.EndOfMedia) "
                           "{ player.setPosition(0); player.play() } }\n"
                           "  Image { objectName: \"frame\"; z: -1; anchors.fill: parent; "
                           "cache: false; property url later: \"%8\" }\n"
                           "  VideoOutput { id: out; objectName: \"out\"; x: %4; y: %5; width: %6; "
                           "height: %7\n"
                           "    fillMode: VideoOutput.PreserveAspectCrop }\n"
                           "  Rectangle { anchors.fill: out; color: Qt.rgba(0, 0, 0, 0.22) }\n"
                           "  SkinPreview { anchors.fill: out; "
                           "anchors.topMargin: 30; anchors.bottomMargin: 30; candles: true; "
                           "sky: false } }")
                .arg(windowSize.width())
                .arg(windowSize.height())
                .arg(url)
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height())
                .arg(QUrl::fromLocalFile(frame).toString())
                .toUtf8());
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        player = window ? window->findChild<QObject *>(QStringLiteral("player")) : nullptr;
        return player != nullptr;
    }

    std::optional<double> rate(qint64 self, double *framesPerSecond)
    {
        return playRate(window, player, self, framesPerSecond);
    }
};

int videoBenchmarks(LocalService &service)
{
    App app;
    if (!app.open(int(DevSeed::skins.size())))
        return fail("workshop-video-cpu", "the Workshop did not show the seeded feed");
    const int row = app.rowOf(QLatin1String(videoSkin));
    if (row < 0)
        return fail("workshop-video-cpu", "the 1080p skin is not in the feed");
    const QString url = service.origin() + QStringLiteral("/media/") + QLatin1String(videoSkin)
        + QStringLiteral(".webm");
    const qint64 self = QCoreApplication::applicationPid();

    std::vector<double> playing, idle, gst, bare, ratios, floorRatios, videoMs, posterMs, drawn;
    std::vector<double> samePixels, samePixelsDrawn, appToSame, sameToBare;
    QTemporaryDir frameDir;
    const QString framePath = frameDir.filePath(QStringLiteral("frame.png"));
    QRectF videoRect;
    double coldMs = 0;
    // The first open fetches the loop (cold); the others find it in the player's disk cache.
    for (int i = 0; i < opens; ++i) {
        const auto open = openSheet(app, row);
        if (!open)
            return fail("workshop-sheet-first-frame", "the sheet showed no video frame");
        if (i == 0) {
            coldMs = open->videoMs;
            auto *layer = find(app.window, "videoLayer");
            videoRect = layer ? layer->mapRectToScene(layer->boundingRect()) : QRectF();
        } else {
            videoMs.push_back(open->videoMs);
            posterMs.push_back(open->posterMs);
        }
        spin(300);
        if (!closeSheet(app))
            return fail("workshop-sheet-first-frame", "the sheet did not close");
        spin(300);
    }

    for (int i = 0; i < cpuRuns; ++i) {
        spin(warmupMs);
        const auto idleRate = cpuRate(self, windowMs);
        if (!openSheet(app, row))
            return fail("workshop-video-cpu", "the sheet showed no video frame");
        spin(warmupMs);
        // Counted on the render thread, which may still be in a call as it is disconnected.
        const auto frames = std::make_shared<std::atomic<int>>(0);
        const auto counting = QObject::connect(
            app.window, &QQuickWindow::frameSwapped, app.window, [frames] { ++*frames; },
            Qt::DirectConnection);
        const auto playRate = cpuRate(self, windowMs);
        QObject::disconnect(counting);
        drawn.push_back(*frames * 1000.0 / windowMs);
        // The app's own frame with the sheet open, for the same-pixels window.
        if (i == 0 && !app.window->grabWindow().save(framePath))
            return fail("workshop-video-same-pixels", "could not grab the app's window");
        if (!closeSheet(app))
            return fail("workshop-video-cpu", "the sheet did not close");
        // Made afresh each time and gone before the app is measured again: a stopped player
        // left behind goes on using the CPU.
        // Qt Multimedia's GStreamer sink gives up on a loaded machine ("main thread blocked")
        // and then shows no frame at all: that window is made again, up to three times.
        std::optional<double> bareRate;
        for (int attempt = 0; attempt < 3 && !bareRate; ++attempt) {
            BareVideo reference;
            if (videoRect.isEmpty() || !reference.open(url, videoRect))
                return fail("workshop-video-cpu", "could not build the bare video window");
            bareRate = reference.rate(self);
        }
        spin(300);
        std::optional<double> samePixelsRate;
        double samePixelsFrames = 0;
        for (int attempt = 0; attempt < 3 && !samePixelsRate; ++attempt) {
            SamePixels reference;
            if (!reference.open(url, videoRect, framePath))
                return fail("workshop-video-same-pixels", "could not build the same-pixels window");
            samePixelsRate = reference.rate(self, &samePixelsFrames);
        }
        spin(300);
        const auto gstRate = referenceRate(url);
        if (!idleRate || !playRate)
            return fail("workshop-video-cpu", "could not read the app's CPU time");
        if (!bareRate)
            return fail("workshop-video-cpu", "the bare window did not play the loop");
        if (!gstRate)
            return fail("workshop-video-cpu",
                        "gst-launch-1.0 did not play the loop through the window");
        if (!samePixelsRate)
            return fail("workshop-video-same-pixels",
                        "the same-pixels window did not play the loop");
        playing.push_back(*playRate);
        idle.push_back(*idleRate);
        gst.push_back(*gstRate);
        bare.push_back(*bareRate);
        ratios.push_back(*playRate / *bareRate);
        floorRatios.push_back(*playRate / (*gstRate + *idleRate));
        samePixels.push_back(*samePixelsRate);
        samePixelsDrawn.push_back(samePixelsFrames);
        appToSame.push_back(*playRate / *samePixelsRate);
        sameToBare.push_back(*samePixelsRate / *bareRate);
    }
    std::printf("workshop-video-cpu: ratio %.2f (goal ≤ %.1f) app with the sheet playing the %s "
                "1080p24 loop %.1f ms CPU/s, a bare Qt Quick window playing it in a %.0f×%.0f "
                "VideoOutput at %.0f,%.0f %.1f ms CPU/s; the app's window drew %.1f frames/s; "
                "medians of %d interleaved %.1f s windows after %.1f s warm-up\n",
                median(ratios), cpuGoal, videoSkin, median(playing), videoRect.width(),
                videoRect.height(), videoRect.x(), videoRect.y(), median(bare), median(drawn),
                cpuRuns, windowMs / 1000.0, warmupMs / 1000.0);
    std::printf(
        "workshop-video-floor: ratio %.2f (no goal: the decoder's floor) the app %.1f ms CPU/s "
        "against gst-launch-1.0 playbin (video only, fakesink sync=true, nothing drawn) "
        "%.1f ms CPU/s plus the app's window idle on the grid %.1f ms CPU/s\n",
        median(floorRatios), median(playing), median(gst), median(idle));
    std::printf(
        "workshop-video-same-pixels: ratio %.2f (no goal: the app against the fewest nodes Qt "
        "allows for its pixels) the app %.1f ms CPU/s against a window of the same size showing "
        "the app's grabbed frame as one texture, the same loop at the same place, the sheet's 0.22 "
        "dim and candles over it %.1f ms CPU/s, drawing %.1f frames/s; that window against the "
        "bare video window %.2f (%.1f ms CPU/s): Qt's whole-window repaint at each frame; medians "
        "of the same %d interleaved windows\n",
        median(appToSame), median(playing), median(samePixels), median(samePixelsDrawn),
        median(sameToBare), median(bare), cpuRuns);
    const double vm = median(videoMs);
    std::printf("workshop-sheet-first-frame: ratio %.2f (goal ≤ 1.0: within a %.0f ms budget) "
                "opening the sheet to its first video frame drawn %.1f ms median of %d (loop in "
                "the player's disk cache; the first, cold open %.1f ms); the poster showed after "
                "%.1f ms\n",
                vm / firstFrameBudgetMs, firstFrameBudgetMs, vm, opens - 1, coldMs,
                median(posterMs));
    return 0;
}

// The seeded feed repeated to `tiles` skins, each with its own id and title.
QByteArray bigFeed(LocalService &service)
{
    const auto [status, body] = service.request("GET", "/api/workshop/feed?sort=top");
    if (status != 200)
        return {};
    const QJsonArray seeded = QJsonDocument::fromJson(body).object().value(u"skins").toArray();
    if (seeded.isEmpty())
        return {};
    QJsonArray skins;
    for (int i = 0; i < tiles; ++i) {
        QJsonObject skin = seeded.at(i % seeded.size()).toObject();
        skin.insert(u"id", QStringLiteral("%1-%2").arg(skin.value(u"id").toString()).arg(i));
        skin.insert(u"title", QStringLiteral("%1 %2").arg(skin.value(u"title").toString()).arg(i));
        skins.append(skin);
    }
    return QJsonDocument(QJsonObject{{u"skins"_qs, skins}}).toJson(QJsonDocument::Compact);
}

struct Scroll {
    double cpuMs = 0;
    int frames = 0, missed = 0, over25 = 0;
    double medianMs = 0, p99Ms = 0, worstMs = 0;
};

// Scrolls grid from where it is to its end at scrollSpeed; the frames swapped meanwhile and the
// CPU time of this process.
std::optional<Scroll> scroll(QQuickWindow *window, QQuickItem *grid)
{
    // Frame ends, stamped where they happen (the render thread, with the threaded loop).
    QMutex lock;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> swaps;
    const auto c = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
        const QMutexLocker locked(&lock);
        swaps.push_back(clock.nsecsElapsed());
        },
        Qt::DirectConnection);

    const double end = grid->property("contentHeight").toDouble() - grid->height()
        + grid->property("originY").toDouble();
    const double start = grid->property("contentY").toDouble();
    if (end - start < scrollSpeed * 2)
        return std::nullopt;
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    step.setInterval(2);
    QElapsedTimer scrolled;
    bool done = false;
    QObject::connect(&step, &QTimer::timeout, &step, [&] {
        const double y = start + scrollSpeed * double(scrolled.nsecsElapsed()) / 1e9;
        grid->setProperty("contentY", std::min(y, end));
        if (y >= end)
            done = true;
    });
    const qint64 from = clock.nsecsElapsed();
    const qint64 self = QCoreApplication::applicationPid();
    const auto cpuBefore = cpuMs(self);
    scrolled.start();
    step.start();
    const bool finished = waitFor([&] { return done; }, 60000);
    step.stop();
    const auto cpuAfter = cpuMs(self);
    const qint64 to = clock.nsecsElapsed();
    QObject::disconnect(c);
    if (!finished || !cpuBefore || !cpuAfter)
        return std::nullopt;

    std::vector<double> intervals;
    int frames = 0;
    {
        const QMutexLocker locked(&lock);
        const qint64 steady = from + qint64(steadyAfterMs) * 1'000'000;
        for (size_t i = 0; i < swaps.size(); ++i) {
            frames += swaps[i] >= from && swaps[i] <= to ? 1 : 0;
            if (i > 0 && swaps[i - 1] >= steady && swaps[i] <= to)
                intervals.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
        }
    }
    if (intervals.empty() || frames == 0)
        return std::nullopt;
    Scroll out;
    out.cpuMs = *cpuAfter - *cpuBefore;
    out.frames = frames;
    for (double ms : intervals) {
        out.missed += ms > missedAfterMs ? 1 : 0;
        out.over25 += ms > 25.0 ? 1 : 0;
        out.worstMs = std::max(out.worstMs, ms);
    }
    std::sort(intervals.begin(), intervals.end());
    out.medianMs = median(intervals);
    out.p99Ms = intervals[intervals.size() * 99 / 100];
    return out;
}

// One side of the grid benchmark in this process ("app" or "bare", over the feed in feedFile):
// prints "cpu-ms frames missed over-25 median p99 worst".
int gridSide(const QString &side, const QString &feedFile)
{
    QFile file(feedFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const std::optional<API::Feed> feed = API::Feed::decode(file.readAll());
    if (!feed || feed->skins.size() != tiles)
        return 1;
    // The parent's account at the local service: a made-up token would be signed out.
    UiTest::freshRecord();
    UiTest::signInRecord(qEnvironmentVariable("LUMAVESPER_BENCH_ACCOUNT"),
                         QStringLiteral("bench@example.com"));
    App app;
    std::unique_ptr<QQmlApplicationEngine> bareEngine;
    WorkshopFeedModel model;
    QQuickWindow *window = nullptr;
    QQuickItem *grid = nullptr;
    if (side == QLatin1String("app")) {
        if (!app.open(tiles))
            return 1;
        window = app.window;
    } else {
        // The tile geometry WorkshopView gives a window of this width.
        const double column = std::min(windowSize.width() - 36.0, 900.0);
        const int cols = std::max(1, int((column + 12) / (160 + 12)));
        const double tile = std::floor(std::min(280.0, (column - 12 * (cols - 1)) / cols));
        const double gridWidth = cols * tile + 12 * (cols - 1);
        model.setItems(feed->skins);
        bareEngine = Startup::createEngine();
        bareEngine->setInitialProperties({{QStringLiteral("feed"), QVariant::fromValue(&model)}});
        bareEngine->loadData(
            QStringLiteral(
                "import QtQuick\n"
                "Window { width: %1; height: %2; visible: true; color: Qt.rgba(0.039, 0.035, "
                "0.063, 1)\n"
                "  required property var feed\n"
                "  GridView { objectName: \"workshopGrid\"; anchors.fill: parent; clip: true; "
                "model: feed\n"
                "    leftMargin: %3; cellWidth: %4 + 12; cellHeight: Math.round(%4 / 1.6) + 53 + "
                "12\n"
                "    delegate: Image { required property url posterUrl; width: %4; height: "
                "Math.round(%4 / 1.6)\n"
                "      source: posterUrl; asynchronous: true; fillMode: Image.PreserveAspectCrop\n"
                "      sourceSize.width: %4 } } }")
                .arg(windowSize.width())
                .arg(windowSize.height())
                .arg(std::round((windowSize.width() - gridWidth) / 2))
                .arg(tile)
                .toUtf8());
        if (bareEngine->rootObjects().isEmpty())
            return 1;
        window = qobject_cast<QQuickWindow *>(bareEngine->rootObjects().constFirst());
        if (!window || !waitFor([&] { return window->isExposed(); }, 20000) || !nextFrame(window))
            return 1;
    }
    grid = find(window, "workshopGrid");
    if (!grid)
        return 1;
    spin(1000); // the first rows' posters
    const auto result = scroll(window, grid);
    if (!result)
        return 1;
    std::printf("%.3f %d %d %d %.3f %.3f %.3f\n", result->cpuMs, result->frames, result->missed,
                result->over25, result->medianMs, result->p99Ms, result->worstMs);
    std::fflush(stdout);
    return 0;
}

std::optional<Scroll> runGridSide(const QString &side, const QString &feedFile, bool pinned)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args{QStringLiteral("--grid"), side, feedFile};
    if (pinned)
        process.start(QStringLiteral("taskset"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("0,1"),
                                  QCoreApplication::applicationFilePath()}
                          + args);
    else
        process.start(QCoreApplication::applicationFilePath(), args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> f =
        process.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    if (f.size() != 7)
        return std::nullopt;
    Scroll s;
    s.cpuMs = f[0].toDouble();
    s.frames = f[1].toInt();
    s.missed = f[2].toInt();
    s.over25 = f[3].toInt();
    s.medianMs = f[4].toDouble();
    s.p99Ms = f[5].toDouble();
    s.worstMs = f[6].toDouble();
    return s;
}

int gridBenchmark(LocalService &service)
{
    LocalService::Fault feed;
    feed.status = 200;
    feed.body = bigFeed(service);
    feed.method = QStringLiteral("GET");
    if (feed.body.isEmpty() || !service.setFault(QStringLiteral("/api/workshop/feed"), feed))
        return fail("workshop-grid-scroll", "could not serve the 200-tile feed");
    QTemporaryFile feedFile;
    if (!feedFile.open() || feedFile.write(feed.body) != feed.body.size() || !feedFile.flush())
        return fail("workshop-grid-scroll",
                    "could not write the feed for the benchmark's processes");

    std::vector<double> appPerFrame, barePerFrame, ratios, appMedian, appP99;
    int appMissed = 0, appFrames = 0;
    for (int i = 0; i < gridRuns; ++i) {
        const bool appFirst = i % 2 == 0;
        std::optional<Scroll> a, b;
        if (appFirst) {
            a = runGridSide(QStringLiteral("app"), feedFile.fileName(), false);
            b = runGridSide(QStringLiteral("bare"), feedFile.fileName(), false);
        } else {
            b = runGridSide(QStringLiteral("bare"), feedFile.fileName(), false);
            a = runGridSide(QStringLiteral("app"), feedFile.fileName(), false);
        }
        if (!a || !b)
            return fail("workshop-grid-scroll", "a scroll did not reach the end");
        appPerFrame.push_back(a->cpuMs / a->frames);
        barePerFrame.push_back(b->cpuMs / b->frames);
        ratios.push_back(appPerFrame.back() / barePerFrame.back());
        appMedian.push_back(a->medianMs);
        appP99.push_back(a->p99Ms);
        appMissed += a->missed;
        appFrames += a->frames;
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "workshop-grid-scroll: ratio %.2f (goal ≤ %.1f) CPU per drawn frame scrolling %d tiles at "
        "%.0f points/s in a %dx%d window: app %.1f ms, a bare GridView of the same posters %.1f ms "
        "(ratios %.2f–%.2f); app frame interval median %.2f ms, 99th percentile %.2f ms, %d of %d "
        "frames missed a vsync; medians of %d interleaved fresh processes each\n",
        median(ratios), gridGoal, tiles, scrollSpeed, windowSize.width(), windowSize.height(),
        median(appPerFrame), median(barePerFrame), sorted.front(), sorted.back(), median(appMedian),
        median(appP99), appMissed, appFrames, gridRuns);
    std::vector<double> over25, worst;
    int pinnedFrames = 0;
    for (int i = 0; i < pinnedRuns; ++i) {
        const auto p = runGridSide(QStringLiteral("app"), feedFile.fileName(), true);
        if (!p)
            return fail("workshop-grid-scroll-2-cores", "the pinned scroll did not reach the end");
        over25.push_back(p->over25);
        worst.push_back(p->worstMs);
        pinnedFrames += p->frames;
    }
    std::sort(over25.begin(), over25.end());
    std::printf(
        "workshop-grid-scroll-2-cores: ratio %.3f (goal 0: no frame over 25 ms) frames over 25 ms "
        "with the app pinned to 2 cores (taskset -c 0,1): median %.0f (runs %.0f–%.0f) of about %d "
        "per run; worst interval median %.1f ms; %d runs\n",
        median(over25) * pinnedRuns / std::max(1, pinnedFrames), median(over25), over25.front(),
        over25.back(), pinnedFrames / pinnedRuns, median(worst), pinnedRuns);
    service.clearFaults();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Each figure reaches the log even if a later part fails.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Startup::prepare();
    // The app's grid is drawn as the app draws it, the bare grid with Qt's defaults, each in a
    // process of its own. The video part draws the app's window and its references in this one
    // process, so all of them as the app draws, without a depth buffer (Qt reads the setting
    // once per process); with one, the video would hide what the app's window shades under it.
    const bool gridProcess = argc == 4 && qstrcmp(argv[1], "--grid") == 0;
    const bool depthBufferChosen = qEnvironmentVariableIsSet("QSG_NO_DEPTH_BUFFER");
    if (!gridProcess || qstrcmp(argv[2], "app") == 0)
        Startup::leaveOutDepthBuffer();
    QGuiApplication app(argc, argv);
    Startup::configure(app);
    if (argc == 4 && qstrcmp(argv[1], "--grid") == 0)
        return gridSide(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("workshop-video-cpu", "no display; run inside scripts/with-session");

    // The local service on loopback, and a signed-in record so the sheet starts its video.
    std::unique_ptr<LocalService> service = UiTest::startService();
    if (!service->isRunning())
        return fail("workshop-video-cpu", "the local service did not start");
    qputenv("LUMAVESPER_BROWSER", "true");
    qputenv("LUMAVESPER_REDUCE_MOTION", "0");
    const QString token = UiTest::tokenFor(*service, QStringLiteral("bench@example.com"));
    if (token.isEmpty())
        return fail("workshop-video-cpu", "could not sign up at the local service");
    UiTest::freshRecord();
    UiTest::signInRecord(token, QStringLiteral("bench@example.com"));
    // For the grid's processes of this benchmark, which sign in with the same throwaway account.
    qputenv("LUMAVESPER_BENCH_ACCOUNT", token.toUtf8());

    // "video" or "grid" as the one argument runs that part alone.
    const QString only = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    int status = 0;
    if (only.isEmpty() || only == QLatin1String("video"))
        status |= videoBenchmarks(*service);
    if (only.isEmpty() || only == QLatin1String("grid")) {
        // The grid's processes choose for themselves.
        if (!depthBufferChosen)
            qunsetenv("QSG_NO_DEPTH_BUFFER");
        status |= gridBenchmark(*service);
    }
    return status;
}
