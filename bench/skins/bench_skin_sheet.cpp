// Opening a skin's detail sheet until the live page has shown its first frame, and the memory
// that one open sheet adds, against a bare WebEngineView loading the same page in the same way
// (to its load, the lvShow call and the next frame). Each measurement is a fresh process (the
// web engine starts with the first sheet, so its start is part of the figure), the two kinds
// taking turns; memory is the proportional set size of the process and its web engine
// children, after the page has run for a second, less the same before the view existed.
// Goal: at most 1.2 times the bare view, in time and in memory.
//
// The sheet opens in an ApplicationWindow, as the app's window is: there an open sheet draws
// what lies under it once, into a cached layer. It opens as a user opens it, by a click on the
// skin's tile: the headline holds the press a tenth of a second, as a hand does, and counts
// from the release (the tile readies the sheet on its press); beside it, press and release at
// once (as Return opens the sheet, at its press) counted from the press. The figure this
// benchmark printed first, the sheet opened by setting the tab's open skin in a plain Window
// (where the dimmed screen under it is drawn again at every frame), is printed beside them.
#include "app/session/session.h"
#include "app/skins/skin.h"
#include "app/ui/startup.h"
#include "bench/frames.h"
#include "bench/median.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

namespace {

constexpr int runs = 9;
constexpr int warmups = 1;
constexpr double goal = 1.2;
constexpr char skinId[] = "nebula-drift";

// Proportional set size in KiB of a process and all its descendants.
double treePssKb(qint64 root)
{
    QHash<qint64, qint64> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields[1].toLongLong());
    }
    double total = 0;
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : rollup.readAll().split('\n')) {
                if (line.startsWith("Pss:"))
                    total += line.mid(4).trimmed().split(' ').value(0).toDouble();
            }
        }
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == pid)
                todo.append(it.key());
        }
    }
    return total;
}

QObject *findNamed(QObject *from, const QString &name)
{
    if (from->objectName() == name)
        return from;
    for (QObject *child : from->children()) {
        if (QObject *hit = findNamed(child, name))
            return hit;
    }
    if (auto *item = qobject_cast<QQuickItem *>(from)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *hit = findNamed(child, name))
                return hit;
        }
    }
    return nullptr;
}

void hideAll(QQuickItem *from, const char *type)
{
    if (from->inherits(type))
        from->setVisible(false);
    for (QQuickItem *child : from->childItems())
        hideAll(child, type);
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One measurement in this process: prints "ms before_kb after_kb".
int measure(const QString &mode)
{
    QQuickWindow *window = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine = Startup::createEngine();
    std::unique_ptr<Session> session;
    QElapsedTimer timer;
    double before = 0;
    double ms = 0;

    const bool sheet = mode.startsWith(QLatin1String("app"));
    if (sheet) {
        SharedState::setKeychain(std::make_shared<MemoryKeychain>());
        session = std::make_unique<Session>();
        LVTest::wait(session->loaded());
        engine->setInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(session.get())}});
        // "app-plain": the plain Window of the earlier figure.
        const bool plain = mode == QLatin1String("app-plain");
        engine->loadData(
            QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\n"
                           "import Lumavesper.Ui\nimport Lumavesper.Session\n"
                           "%1 { id: w; required property Session session; width: "
                           "900; height: 760; visible: true%2\n"
                           "  Loader { anchors.fill: parent; Component.onCompleted: "
                           "setSource(\"qrc:/qt/qml/Lumavesper/Ui/screens/skins/"
                           "SkinsView.qml\", { session: w.session }) } }")
                .arg(plain ? QStringLiteral("Window") : QStringLiteral("ApplicationWindow"),
                     plain ? QString() : QStringLiteral("; color: Theme.background"))
                .toUtf8());
    } else {
        engine->loadData("import QtQuick\nWindow { width: 900; height: 760; visible: true; color: "
                         "\"#0a0910\" }");
    }
    if (engine->rootObjects().isEmpty())
        return 1;
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (!window || !nextFrame(window))
        return 1;
    // "app" and "app-nogap" open the sheet as a user does, by a click on the skin's tile; the
    // other sheet modes set the tab's open skin, as the earlier figure did. All but the earlier
    // figure's first scroll the tile into view, so that the same part of the tab lies under
    // the sheet (and its posters have been decoded) whichever way the sheet opens.
    const bool hold = mode == QLatin1String("app");
    const bool click = hold || mode == QLatin1String("app-nogap");
    QPointF tileAt;
    const bool scrolled = sheet && mode != QLatin1String("app-plain");
    if (scrolled) {
        auto *tile = qobject_cast<QQuickItem *>(
            findNamed(window, QStringLiteral("skinCard_") + QLatin1String(skinId)));
        QObject *flick = findNamed(window, QStringLiteral("skinsScroll"));
        if (!tile || !flick)
            return 1;
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal top = tile->mapToItem(content, QPointF(0, 0)).y();
        flick->setProperty("contentY", std::max(0.0, top - 40));
        if (!nextFrame(window))
            return 1;
        tileAt = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
        if (!window->contentItem()->contains(tileAt))
            return 1;
    }
    // Long enough for the posters scrolled into view to be decoded and shown, on a busy machine
    // too.
    settle(scrolled ? 1000 : 300);
    before = treePssKb(QCoreApplication::applicationPid());

    const auto mouse = [&](QEvent::Type type) {
        QMouseEvent event(type, tileAt, window->mapToGlobal(tileAt), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };
    // A click held as long as a hand holds it, about a tenth of a second. The figure counts
    // from the moment the hand lets go, 100 ms after the press, even when this thread was busy
    // then and the release is handled later.
    constexpr int holdMs = 100;
    timer.start();
    if (hold) {
        mouse(QEvent::MouseButtonPress);
        settle(holdMs);
    }
    // When each step was reached: the sheet's live view made (the sheet only), the web view
    // made, the page's load seen started.
    double viewMs = 0, webMs = 0, loadMs = 0;
    const double start = hold ? holdMs : 0;
    const auto now = [&timer, start] { return double(timer.nsecsElapsed()) / 1e6 - start; };
    // Until `shown` is ready, noting when the load of the web view `loading` is first seen.
    const auto untilReady = [&](QObject *shown, QObject *loading) {
        return waitFor(
            [&] {
            if (loadMs == 0 && loading && loading->property("loading").toBool())
                loadMs = now();
            return shown->property("ready").toBool();
            },
            60000);
    };
    QObject *web = nullptr;
    if (sheet) {
        QObject *skins = findNamed(window, QStringLiteral("skinsState"));
        if (!skins)
            return 1;
        int index = 0;
        while (index < Skin::catalog().size() && Skin::catalog()[index].id != QLatin1String(skinId))
            ++index;
        // "app-nofade": the sheet appears at once instead of fading in (what the fade costs:
        // each of its frames holds this thread until the render thread has drawn the last one,
        // and the web engine's work on this thread waits with it).
        if (mode == QLatin1String("app-nofade")) {
            QObject *detailSheet = findNamed(window, QStringLiteral("skinDetailSheet"));
            if (!detailSheet
                || !QQmlProperty(detailSheet, QStringLiteral("enter"))
                        .write(QVariant::fromValue<QObject *>(nullptr)))
                return 1;
        }
        if (click) {
            if (!hold)
                mouse(QEvent::MouseButtonPress);
            mouse(QEvent::MouseButtonRelease);
            if (skins->property("open").toInt() != index)
                return 1;
        } else {
            skins->setProperty("open", index);
        }
        if (!waitFor(
                [&] {
            return (web = findNamed(window, QStringLiteral("liveSkinView"))) != nullptr;
                },
                10000))
            return 1;
        viewMs = now();
        // "app-still": the sheet with its animated candles hidden as soon as they exist.
        if (mode == QLatin1String("app-still"))
            hideAll(window->contentItem(), "SkinPreview");
        // The live page inside the view, once its loader has made it.
        QObject *live = web;
        if (!waitFor([&] { return (web = live->property("web").value<QObject *>()) != nullptr; },
                     10000))
            return 1;
        webMs = now();
        if (!untilReady(web, web->property("webView").value<QObject *>()))
            return 1;
    } else {
        QQmlComponent component(engine.get());
        const QUrl page = previewPageURL();
        if (mode == QLatin1String("web")) {
            // The live view alone, as the sheet makes it, without the sheet.
            component.setData(QStringLiteral("import QtQuick\nimport Lumavesper.LiveSkin\n"
                                             "LiveSkinWeb { skinId: \"%1\" }")
                                  .arg(QLatin1String(skinId))
                                  .toUtf8(),
                              QUrl());
        } else if (mode == QLatin1String("bare-ours")) {
            // The bare view given the app's profile (its scheme handler and request filter)
            // and hidden until loaded, as the live view is.
            component.setData(
                QStringLiteral("import QtQuick\nimport QtWebEngine\nimport Lumavesper.LiveSkin\n"
                               "WebEngineView { id: v; property bool ready: false; visible: ready; "
                               "backgroundColor: \"transparent\"\n"
                               "  LiveSkinCoordinator { id: c }\n"
                               "  profile: c.profile; url: c.pageUrl\n"
                               "  onLoadingChanged: info => { if (info.status === "
                               "WebEngineView.LoadSucceededStatus) {"
                               " runJavaScript(\"window.lvShow && "
                               "window.lvShow(\\\"%1\\\")\"); ready = true } } }")
                    .arg(QLatin1String(skinId))
                    .toUtf8(),
                QUrl());
        } else {
            component.setData(QStringLiteral("import QtQuick\nimport QtWebEngine\n"
                                             "WebEngineView { property bool ready: false; "
                                             "backgroundColor: \"transparent\"; url: \"%1\"\n"
                                             "  onLoadingChanged: info => { if (info.status === "
                                             "WebEngineView.LoadSucceededStatus) {"
                                             " runJavaScript(\"window.lvShow && "
                                             "window.lvShow(\\\"%2\\\")\"); ready = true } } }")
                                  .arg(page.toString(), QLatin1String(skinId))
                                  .toUtf8(),
                              QUrl());
        }
        auto *view = qobject_cast<QQuickItem *>(component.create());
        if (!view)
            return 1;
        view->setParentItem(window->contentItem());
        view->setSize(window->contentItem()->size());
        webMs = now();
        web = view;
        if (!untilReady(web,
                        mode == QLatin1String("web") ? web->property("webView").value<QObject *>()
                                                     : web))
            return 1;
    }
    if (!nextFrame(window))
        return 1;
    ms = now();
    settle(1000);
    const double after = treePssKb(QCoreApplication::applicationPid());
    std::printf("%.3f %.0f %.0f %.3f %.3f %.3f\n", ms, before, after, viewMs, webMs, loadMs);
    std::fflush(stdout);
    return 0;
}

struct Sample {
    double ms, beforeKb, afterKb;
    double viewMs = 0, webMs = 0, loadMs = 0;
};

bool runOnce(const QString &mode, Sample *sample)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The web engine's sandbox cannot run as root; a benchmark run as root turns it off.
    if (geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                       QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("LUMAVESPER_BROWSER"), QStringLiteral("true"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), mode});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    const QList<QByteArray> fields =
        process.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
    if (fields.size() != 6)
        return false;
    *sample = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(),
               fields[3].toDouble(), fields[4].toDouble(), fields[5].toDouble()};
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--measure") == 0) {
        Startup::prepare();
        // The sheet is drawn as the app draws it; the other views keep Qt's defaults.
        if (qstrncmp(argv[2], "app", 3) == 0)
            Startup::leaveOutDepthBuffer();
        // Qt WebEngine's documented set-up (the app installs the same shared context itself
        // when it loads its window).
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QGuiApplication app(argc, argv);
        Startup::configure(app);
        return measure(QString::fromLatin1(argv[2]));
    }

    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf(
            "skin-sheet-first-frame: failed (no display; run inside scripts/with-session)\n");
        return 1;
    }
    // LUMAVESPER_BENCH_SPLIT=1: where the sheet's extra time goes. Side by side: the sheet, in
    // a plain Window, without its fade-in, with its candles hidden, the live view alone, a bare
    // view with the app's profile and hidden until loaded, the bare view, the sheet clicked
    // with no gap, and opened with no press at all; printed as more lines.
    if (qEnvironmentVariableIntValue("LUMAVESPER_BENCH_SPLIT") == 1) {
        const QStringList modes{QStringLiteral("app"),         QStringLiteral("app-plain"),
                                QStringLiteral("app-nofade"),  QStringLiteral("app-still"),
                                QStringLiteral("web"),         QStringLiteral("bare-ours"),
                                QStringLiteral("bare"),        QStringLiteral("app-nogap"),
                                QStringLiteral("app-property")};
        std::vector<std::vector<Sample>> samples(modes.size());
        for (int i = 0; i < warmups + runs; ++i) {
            for (qsizetype k = 0; k < modes.size(); ++k) {
                // Each round starts with another mode, so none always runs first.
                const qsizetype m = (k + i) % modes.size();
                Sample sample{};
                if (!runOnce(modes[m], &sample)) {
                    std::printf("skin-sheet-split: failed (%s did not show the page)\n",
                                qPrintable(modes[m]));
                    return 1;
                }
                if (i >= warmups)
                    samples[m].push_back(sample);
            }
        }
        const auto med = [&samples](qsizetype m, double Sample::*field) {
            std::vector<double> values;
            for (const Sample &sample : samples[m])
                values.push_back(sample.*field);
            return median(values);
        };
        std::printf("skin-sheet-split: (no goal) first frame medians of %d: sheet (clicked, "
                    "held 100 ms) %.1f ms; the others opened by the tab's property: in a "
                    "plain Window %.1f ms, without its fade-in %.1f ms, with its candles hidden "
                    "%.1f ms, live view alone %.1f ms, bare view with the app's profile and "
                    "hidden until loaded %.1f ms, bare view %.1f ms; the sheet clicked with "
                    "press and release at once %.1f ms, opened by the tab's property in the "
                    "app's window (no press before it) %.1f ms\n",
                    runs, med(0, &Sample::ms), med(1, &Sample::ms), med(2, &Sample::ms),
                    med(3, &Sample::ms), med(4, &Sample::ms), med(5, &Sample::ms),
                    med(6, &Sample::ms), med(7, &Sample::ms), med(8, &Sample::ms));
        QStringList sheetRuns;
        for (const Sample &sample : samples[0])
            sheetRuns << QString::number(sample.ms, 'f', 0);
        std::printf("skin-sheet-split-steps: (no goal) the sheet's runs %s ms; medians: its live "
                    "view made after %.1f ms, the web view in it after %.1f ms, the page's load "
                    "seen started after %.1f ms; without its fade-in %.1f, %.1f and %.1f ms; the "
                    "bare view made after %.1f ms, its load seen started after %.1f ms\n",
                    qPrintable(sheetRuns.join(QLatin1Char(' '))), med(0, &Sample::viewMs),
                    med(0, &Sample::webMs), med(0, &Sample::loadMs), med(2, &Sample::viewMs),
                    med(2, &Sample::webMs), med(2, &Sample::loadMs), med(6, &Sample::webMs),
                    med(6, &Sample::loadMs));
        return 0;
    }
    // The sheet in the app's window opened by a click held a tenth of a second, the same with
    // press and release at once (as Return opens it), the sheet in a plain Window (the earlier
    // figure) and the bare view, each round starting with another of them.
    const QStringList modes{QStringLiteral("app"), QStringLiteral("app-plain"),
                            QStringLiteral("bare"), QStringLiteral("app-nogap")};
    std::vector<double> appMs, plainMs, bareMs, nogapMs, appKb, bareKb, appNone, appOne,
        roundRatios;
    for (int i = 0; i < warmups + runs; ++i) {
        Sample round[4]{};
        for (qsizetype k = 0; k < modes.size(); ++k) {
            const qsizetype m = (k + i) % modes.size();
            if (!runOnce(modes[m], &round[m])) {
                std::printf("skin-sheet-first-frame: failed (a run did not show the page)\n");
                return 1;
            }
        }
        if (i < warmups)
            continue;
        const Sample &a = round[0], &p = round[1], &b = round[2];
        nogapMs.push_back(round[3].ms);
        appMs.push_back(a.ms);
        plainMs.push_back(p.ms);
        bareMs.push_back(b.ms);
        roundRatios.push_back(a.ms / b.ms);
        appKb.push_back(a.afterKb - a.beforeKb);
        bareKb.push_back(b.afterKb - b.beforeKb);
        appNone.push_back(a.beforeKb);
        appOne.push_back(a.afterKb);
    }
    const double am = median(appMs), pm = median(plainMs), bm = median(bareMs),
                 nm = median(nogapMs);
    std::printf(
        "skin-sheet-first-frame: ratio %.2f (goal ≤ %.1f) detail sheet in the app's window, "
        "opened by a click on its tile held 100 ms, from the release, median %.1f ms, bare "
        "WebEngineView median %.1f ms, %d interleaved fresh processes each (ratios of the rounds "
        "%.2f–%.2f); press and release at once (as Return opens it): ratio %.2f (median %.1f "
        "ms); the earlier figure, the sheet opened by its property in a plain Window: ratio %.2f "
        "(median %.1f ms)\n",
        am / bm, goal, am, bm, runs, *std::min_element(roundRatios.begin(), roundRatios.end()),
        *std::max_element(roundRatios.begin(), roundRatios.end()), nm / bm, nm, pm / bm, pm);
    const double ak = median(appKb), bk = median(bareKb);
    std::printf(
        "skin-sheet-memory: ratio %.2f (goal ≤ %.1f) one sheet adds %.1f MiB (app with no sheet "
        "%.1f MiB, with one %.1f MiB), a bare WebEngineView adds %.1f MiB; PSS with the web "
        "engine's processes, medians of %d\n",
        ak / bk, goal, ak / 1024, median(appNone) / 1024, median(appOne) / 1024, bk / 1024, runs);
    return 0;
}
