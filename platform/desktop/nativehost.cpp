/*
 * Chooses the folders that get a browser manifest, writes the manifest there and takes it out
 * again. install() and uninstall() work on a list of targets the caller passes: targets() builds
 * the one for writing, and everyTarget() widens it with fixed folders and connected Flatpaks for
 * clean-up. Nothing is cached, so the lists reflect the disk at the time of the call.
 */
#include "platform/desktop/nativehost.h"

#include "platform/desktop/browserinstalls.h"
#include "platform/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace NativeHost {
namespace {

// Chromium's extension ids: 32 letters a to p (the hex digits of a key hash, shifted).
bool isExtensionId(const QString &id)
{
    return id.size() == 32
        && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'a' && c <= u'p'; });
}

} // namespace

QList<Target> targets(const QList<Settings::ManifestDir> &extra)
{
    QList<Target> out;
    // A Flatpak's own folder is written only when the user connects it.
    for (const BrowserInstalls::Install &install : BrowserInstalls::detect()) {
        if (install.kind == BrowserInstalls::Kind::Flatpak || install.manifestDir.isEmpty())
            continue;
        // Target compares family and folder, so two installs that share a folder give one target
        // and the file is not handled twice.
        const Target target{install.family, install.manifestDir};
        if (!out.contains(target))
            out.append(target);
    }
    for (const Settings::ManifestDir &dir : extra) {
        // Cleaning makes "/a/b/" and "/a//b" equal to "/a/b", so the duplicate check can catch
        // them.
        const Target target{dir.family, QDir::cleanPath(dir.path)};
        if (!out.contains(target))
            out.append(target);
    }
    return out;
}

QStringList chromiumOrigins(const QStringList &origins)
{
    static const QString scheme = QStringLiteral("chrome-extension://");
    QStringList out;
    for (const QString &origin : origins) {
        QString id = origin.trimmed();
        if (id.startsWith(scheme))
            id = id.mid(scheme.size());
        if (id.endsWith(u'/'))
            id.chop(1);
        if (!isExtensionId(id))
            continue;
        const QString exact = scheme + id + u'/';
        if (!out.contains(exact))
            out << exact;
    }
    return out;
}

QByteArray manifest(Family family, const QString &hostPath, const QStringList &allowed)
{
    QJsonObject object{
        {QStringLiteral("name"), QLatin1String(hostName)},
        {QStringLiteral("description"), QStringLiteral("Lumavesper")},
        {QStringLiteral("path"), hostPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // The Firefox list goes in as given, while the Chromium one is filtered, so a list of nothing
    // but malformed origins leaves an empty array.
    if (family == Family::Firefox)
        object.insert(QStringLiteral("allowed_extensions"), QJsonArray::fromStringList(allowed));
    else
        object.insert(QStringLiteral("allowed_origins"),
                      QJsonArray::fromStringList(chromiumOrigins(allowed)));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

WriteResult writeIfChanged(const QString &path, const QByteArray &content)
{
    // A missing or unreadable file fails to open here and is treated as changed.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return WriteResult::Unchanged;
    existing.close();

    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcManifests).noquote()
            << "manifest not written:" << path << "its folder could not be made";
        return WriteResult::Failed;
    }
    // The content goes to a temporary file that replaces the old one on commit(). If a step fails
    // before that, the old manifest remains whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        qCWarning(lcManifests).noquote() << "manifest not written:" << path << file.errorString();
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

QList<WriteResult> install(const QString &hostPath, const QStringList &extensionIds,
                           const QStringList &extensionOrigins, const QList<Target> &targets)
{
    const QString fileName = QLatin1String(hostName) + QStringLiteral(".json");
    // The content depends on the family alone, so two byte arrays serve all targets.
    const QByteArray firefox = manifest(Family::Firefox, hostPath, extensionIds);
    const QByteArray chromium = manifest(Family::Chromium, hostPath, extensionOrigins);
    QList<WriteResult> results;
    for (const Target &target : targets) {
        results << writeIfChanged(target.dir + u'/' + fileName,
                                  target.family == Family::Firefox ? firefox : chromium);
    }
    return results;
}

QList<Target> everyTarget(const QList<Settings::ManifestDir> &extra)
{
    const QString home = QDir::homePath();
    QList<Target> out{
        {Family::Firefox, home + QStringLiteral("/.mozilla/native-messaging-hosts")},
        {Family::Firefox, home + QStringLiteral("/.librewolf/native-messaging-hosts")},
    };
    // What targets() finds present adds the Chromium family's folders and the extra ones.
    for (const Target &target : targets(extra)) {
        if (!out.contains(target))
            out.append(target);
    }
    // The Flatpaks the user connected.
    const QList<BrowserInstalls::Install> installs = BrowserInstalls::detect();
    for (const BrowserInstalls::Install &install : installs) {
        const Target target{install.family, install.manifestDir};
        // Asking about one install at a time turns the returned list into a yes or no: one folder
        // means this install is connected.
        if (BrowserInstalls::connectedFlatpakDirs({install}).size() == 1 && !out.contains(target))
            out.append(target);
    }
    return out;
}

QList<RemoveResult> uninstall(const QList<Target> &targets)
{
    const QString fileName = QLatin1String(hostName) + QStringLiteral(".json");
    QList<RemoveResult> results;
    for (const Target &target : targets) {
        const QString path = target.dir + u'/' + fileName;
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the link test keeps that case
        // from counting as absent; it ends as NotOurs.
        if (!info.exists() && !info.isSymLink()) {
            results << RemoveResult::Absent;
            continue;
        }
        QFile file(path);
        // The order matters: a link or a non-regular file is ruled out before anything is opened.
        // Content that is not JSON gives an empty object, whose name reads as an empty string and
        // does not match.
        const bool ours = info.isFile() && !info.isSymLink() && file.open(QIODevice::ReadOnly)
            && QJsonDocument::fromJson(file.readAll()).object().value(u"name").toString()
                == QLatin1String(hostName);
        file.close();
        if (!ours) {
            results << RemoveResult::NotOurs;
            continue;
        }
        if (!QFile::remove(path)) {
            results << RemoveResult::Failed;
            continue;
        }
        QDir().rmdir(target.dir); // only when empty
        results << RemoveResult::Removed;
    }
    return results;
}

} // namespace NativeHost
