#pragma once

#include <memory>

class QCoreApplication;
class QGuiApplication;
class QString;
class QQmlApplicationEngine;
class QQuickWindow;
class Session;

// How the app is put together, in one place, so the screen tests build the app the way users
// get it. Call prepare() before the QGuiApplication exists, configure() right after it.
namespace Startup {

// What has to happen before the application object exists: the scene graph renders through
// OpenGL, as Qt WebEngine's views need. Loads no Qt WebEngine.
void prepare();

// The app's windows are drawn without a depth buffer. Its scenes are flat, so Qt Quick draws the
// same pixels in its back-to-front order, and a software renderer no longer clears, writes and
// tests one at every pixel of every frame and item layer. Call before any window exists and
// before other threads start (it sets an environment variable Qt reads once); a value the user
// set stays, an empty one keeping the depth buffer.
void leaveOutDepthBuffer();

// Starts making the GL context that Qt WebEngine's views share with the scene graph, on a thread
// of its own: it loads the GL driver, one of the longest steps of start-up, while the screens
// load. That thread also asks first whether the platform renders on threads, which the first
// window would otherwise ask on this one. Call once the application object exists;
// loadMainWindow() puts the context in place before the window draws (and makes it itself when
// this was not called). Later calls do nothing.
void startSharedContext();

// Names, icon, translation, style and fonts of the application object.
void configure(QGuiApplication &app);

// Installs the translation of the app's texts for the user's languages from the app's folder
// (lib/lumavesper/translations/lumavesper_<language>.qm) when there is one; only the source
// language (English) ships so far.
void loadTranslations(QCoreApplication &app);

// Installs the translation in qmFile (for instance a test's pseudo-translation); false when it
// cannot be read.
bool installTranslation(QCoreApplication &app, const QString &qmFile);

// The QML engine the app's windows run in, with the app's modules on its import path.
[[nodiscard]] std::unique_ptr<QQmlApplicationEngine> createEngine();

// Loads the app's window over `session` into `engine`; nullptr when it could not be built.
// With `remembered`, the window opens at the frame it was left at (fitted to the screens).
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, Session &session,
                             bool remembered = false);

// Hands the heap memory that is free but still held by the C library back to the system; true
// when there was some.
bool releaseFreedMemory();

// Calls releaseFreedMemory() once, a moment after `window` first shows a frame: loading the
// screens and drawing that frame leave a few MiB of freed heap that the process would
// otherwise keep for its whole life.
void releaseFreedMemoryAfterFirstFrame(QQuickWindow *window);

} // namespace Startup
