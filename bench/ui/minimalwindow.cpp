// The reference for start-up: the least a Qt Quick program does to put a window of the app's
// size on screen. Like the app under LUMAVESPER_QUIT_AFTER_FIRST_FRAME=1, it quits once its
// first frame is swapped, and prints when that was on the steady clock.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <mutex>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\n"
                    "Window { width: 560; height: 760; visible: true; color: \"#0a0910\" }");
    if (engine.rootObjects().isEmpty())
        return 1;
    if (qEnvironmentVariable("LUMAVESPER_QUIT_AFTER_FIRST_FRAME") == QLatin1String("1")) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [] {
                static std::once_flag once;
                std::call_once(once, [] {
                    std::printf("first-frame-ns %lld\n",
                                static_cast<long long>(
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count()));
                    std::fflush(stdout);
                });
                },
                Qt::DirectConnection);
            QObject::connect(window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
        }
    }
    return QGuiApplication::exec();
}
