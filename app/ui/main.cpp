#include "app/session/session.h"
#include "app/ui/fonts.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Lumavesper"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lumavesper"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Fonts::registerBundled();

    Session session;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("session"), QVariant::fromValue(&session)}});
    engine.loadData("import Lumavesper.Ui\nMain {}");
    if (engine.rootObjects().isEmpty())
        return 1;

    // For start-up measurements: quit once the first frame is on screen.
    if (qEnvironmentVariable("LUMAVESPER_QUIT_AFTER_FIRST_FRAME") == QLatin1String("1")) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
            QObject::connect(window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
        }
    }
    return QGuiApplication::exec();
}
