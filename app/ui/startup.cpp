#include "app/ui/startup.h"

#include "app/session/session.h"
#include "app/skins/liveskinweb.h"
#include "app/skins/posternetwork.h"
#include "app/ui/fonts.h"
#include "platform/settings.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace Startup {

void prepare()
{
    // Shares the scene graph's GL context with the web engine; the engine itself starts with
    // the first web view.
    QtWebEngineQuick::initialize();
    LiveSkinWeb::registerUrlScheme();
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
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/lumavesper/translations");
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
    // Remote posters through one disk-cached network manager; the engine owns the provider.
    engine->addImageProvider(QStringLiteral("poster"), new PosterImageProvider);
    return engine;
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, Session &session)
{
    engine.setInitialProperties({{QStringLiteral("session"), QVariant::fromValue(&session)}});
    engine.loadData("import Lumavesper.Ui\nMain {}");
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

} // namespace Startup
