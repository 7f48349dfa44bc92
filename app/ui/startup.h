#pragma once

#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;
class Session;

// How the app is put together, in one place, so the screen tests build the app the way users
// get it. Call prepare() before the QGuiApplication exists, configure() right after it.
namespace Startup {

// What has to happen before the application object exists: Qt WebEngine's initialisation and
// the URL schemes its views will use. Starts no web engine process.
void prepare();

// Names, style and fonts of the application object.
void configure(QGuiApplication &app);

// The QML engine the app's windows run in, with the app's modules on its import path.
[[nodiscard]] std::unique_ptr<QQmlApplicationEngine> createEngine();

// Loads the app's window over `session` into `engine`; nullptr when it could not be built.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, Session &session);

} // namespace Startup
