#include "app/skins/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString appFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../lib/lumavesper"));
}

QString plugInsFolder()
{
    const QString app = appFolder();
    if (app.isEmpty())
        return {};
    const QString folder = app + QStringLiteral("/PlugIns");
    return QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace

QUrl extensionBundleURL()
{
    const QString folder = plugInsFolder();
    if (folder.isEmpty())
        return {};
    return QUrl::fromLocalFile(folder + QStringLiteral("/Lumavesper Extension.appex"));
}

QUrl extensionResourcesURL()
{
    const QUrl bundle = extensionBundleURL();
    if (bundle.isEmpty())
        return {};
    return QUrl::fromLocalFile(bundle.toLocalFile() + QStringLiteral("/Contents/Resources"));
}

QUrl previewPageURL()
{
    const QUrl resources = extensionResourcesURL();
    if (resources.isEmpty())
        return {};
    return QUrl::fromLocalFile(resources.toLocalFile() + QStringLiteral("/app-preview.html"));
}

QString onDemandModulesFolder()
{
    const QString app = appFolder();
    return app.isEmpty() ? QString() : app + QStringLiteral("/qml");
}
