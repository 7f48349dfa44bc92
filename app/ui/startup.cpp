#include "app/ui/startup.h"

#include "app/session/session.h"
#include "app/skins/bundle.h"
#include "app/skins/posternetwork.h"
#include "app/ui/fonts.h"
#include "app/ui/screens/settings/browserlistmodel.h"
#include "app/ui/windowmemory.h"
#include "platform/settings.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QtGui/private/qopenglcontext_p.h>
#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSGRendererInterface>
#include <QTimer>

#include <future>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Startup {

void prepare()
{
    // What Qt WebEngine needs: a scene graph that renders through OpenGL, and a GL context it
    // shares with it (startSharedContext()). Set here, not by Qt WebEngine itself, which is
    // loaded only with the first live preview (and registers its URL scheme then).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

namespace {

// The context startSharedContext() is making, until loadMainWindow() puts it in place.
std::future<QOpenGLContext *> &sharedContext()
{
    static std::future<QOpenGLContext *> context;
    return context;
}

// Ready once that thread has asked the platform whether it takes GL calls from other threads.
std::shared_future<void> &threadingAsked()
{
    static std::shared_future<void> asked;
    return asked;
}

QOpenGLContext *makeSharedContext()
{
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create())
        return context;
    delete context;
    return nullptr;
}

// Makes the shared context the one Qt WebEngine and every window's scene graph share, once,
// before any window draws. The application object would make it itself with
// Qt::AA_ShareOpenGLContexts, but inside its constructor, where loading the GL driver would hold
// up everything that follows.
void installSharedContext()
{
    std::future<QOpenGLContext *> &context = sharedContext();
    if (!context.valid())
        return;
    // It lives as long as the process: Qt WebEngine uses it until its own teardown.
    if (QOpenGLContext *made = context.get())
        qt_gl_set_global_share_context(made);
}

} // namespace

void startSharedContext()
{
    std::future<QOpenGLContext *> &context = sharedContext();
    if (context.valid() || qt_gl_global_share_context())
        return;
    // The first window asks the platform whether it may render on a thread of its own. On X11
    // the answer comes from a throwaway GL context and surface, about as costly as the shared
    // context itself, so this thread asks first (the answer is kept for the process) and the
    // window is created only once it has: loadMainWindow() waits for it between compiling the
    // screens and creating them.
    auto asking = std::make_shared<std::promise<void>>();
    threadingAsked() = asking->get_future().share();
    QThread *gui = QThread::currentThread();
    context = std::async(std::launch::async, [gui, asking] {
        QOpenGLContext::supportsThreadedOpenGL();
        asking->set_value();
        QOpenGLContext *made = makeSharedContext();
        if (made)
            made->moveToThread(gui);
        return made;
    });
}

void leaveOutDepthBuffer()
{
    if (!qEnvironmentVariableIsSet("QSG_NO_DEPTH_BUFFER"))
        qputenv("QSG_NO_DEPTH_BUFFER", "1");
}

void configure(QGuiApplication &app)
{
    loadTranslations(app);
    QGuiApplication::setApplicationName(QStringLiteral("Lumavesper"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lumavesper"));
    QGuiApplication::setApplicationVersion(Settings::version());
    // The desktop entry's name: the window list shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.lumavesper.app"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/lumavesper/art/mark.svg")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Fonts::registerBundled();
}

void loadTranslations(QCoreApplication &app)
{
    const QString dir =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/lumavesper/translations");
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("lumavesper"), QStringLiteral("_"), dir))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

bool installTranslation(QCoreApplication &app, const QString &qmFile)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(qmFile) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

std::unique_ptr<QQmlApplicationEngine> createEngine()
{
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The live preview and the video loops, loaded when a screen first imports them.
    if (const QString modules = onDemandModulesFolder(); !modules.isEmpty())
        engine->addImportPath(modules);
    // Remote posters through one disk-cached network manager; the engine owns the provider.
    engine->addImageProvider(QStringLiteral("poster"), new PosterImageProvider);
    // The browsers' icons in Settings, from the icon theme their desktop entries name.
    engine->addImageProvider(QStringLiteral("browsericon"), new BrowserIconProvider);
    return engine;
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, Session &session, bool remembered)
{
    QVariantMap properties{{QStringLiteral("session"), QVariant::fromValue(&session)}};
    // Set before the window is first shown, so it never appears at the default size first.
    if (remembered) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const QRect frame =
            AppMemory::fitted(AppMemory::rememberedGeometry(), QSize(480, 640), screens);
        if (frame.isValid()) {
            properties.insert(QStringLiteral("width"), frame.width());
            properties.insert(QStringLiteral("height"), frame.height());
            // Wayland leaves the place of a window to the compositor.
            if (QGuiApplication::platformName() != QLatin1String("wayland")) {
                properties.insert(QStringLiteral("x"), frame.x());
                properties.insert(QStringLiteral("y"), frame.y());
            }
        }
    }
    engine.setInitialProperties(properties);
    startSharedContext();
    const QByteArray main = QByteArrayLiteral("import Lumavesper.Ui\nMain {}");
    // Compiled first, while the context thread works; kept so the engine's load below takes the
    // compiled screens from its cache and only creates them.
    QQmlComponent compiled(&engine);
    compiled.setData(main, QUrl());
    // Signed in, the window opens on the tabs, which it loads by URL as it is created.
    QQmlComponent tabs(&engine);
    if (session.signedIn())
        tabs.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Lumavesper/Ui/screens/shell/MainTabs.qml")));
    if (const std::shared_future<void> &asked = threadingAsked(); asked.valid())
        asked.wait();
    engine.loadData(main);
    // Shown, but not drawn before the event loop runs: the shared context is in place by then.
    installSharedContext();
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

bool releaseFreedMemory()
{
#if defined(__GLIBC__)
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

void releaseFreedMemoryAfterFirstFrame(QQuickWindow *window)
{
    // After the work queued behind the first frame (the browsers' registration) is done too.
    constexpr int settleMs = 1000;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] { QTimer::singleShot(settleMs, window, [] { releaseFreedMemory(); }); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace Startup
