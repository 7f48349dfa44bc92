#pragma once

#include "platform/settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// This user's native-messaging host manifests: the files through which a browser finds and
// starts the extension's host. One per browser family folder; each names the host's absolute
// path and the extensions allowed to start it.
namespace NativeHost {

// The host's name; also the manifest's file name with ".json". Lower case, as Chromium requires.
inline constexpr char hostName[] = "com.lumavesper.app.extension";

using Family = Browsers::Family;

struct Target {
    Family family;
    QString dir;
    bool operator==(const Target &) const = default;
};

// This user's manifest folders of the browsers present (platform/desktop/browserinstalls.h:
// packages, and Snaps that reach hosts through the portal; a Flatpak's own folder only when the
// user connects it), then the extra folders.
[[nodiscard]] QList<Target> targets(const QList<Settings::ManifestDir> &extra);

// Chromium accepts only exact "chrome-extension://ID/" origins, ID being 32 letters a to p: a
// bare id or a missing final slash is completed, anything else (a wildcard, another scheme, an
// id of another form) is left out.
[[nodiscard]] QStringList chromiumOrigins(const QStringList &origins);

// The manifest's JSON: name, description, path, "type": "stdio" and "allowed_extensions"
// (Firefox family) or "allowed_origins" (Chromium family). Keys are sorted, so equal inputs give
// equal bytes.
[[nodiscard]] QByteArray manifest(Family family, const QString &hostPath,
                                  const QStringList &allowed);

enum class WriteResult { Written, Unchanged, Failed };
// Replaces the file atomically unless it already holds exactly content; creates its folder.
WriteResult writeIfChanged(const QString &path, const QByteArray &content);

// Writes the manifest into every target folder; failures are skipped. Returns one result per
// target, in order.
QList<WriteResult> install(const QString &hostPath, const QStringList &extensionIds,
                           const QStringList &extensionOrigins, const QList<Target> &targets);

// Every folder that may hold a manifest the app wrote, whether its browser is still here or not:
// Firefox's and LibreWolf's, the Chromium family's whose configuration folder exists, the extra
// folders, then the folders of connected Flatpaks.
[[nodiscard]] QList<Target> everyTarget(const QList<Settings::ManifestDir> &extra);

enum class RemoveResult { Removed, Absent, NotOurs, Failed };
// Takes this host's manifest out of every target folder, then the folder itself when that
// leaves it empty. A file of that name that is not this host's manifest (not a JSON object
// with its name) is not ours and stays. Returns one result per target, in order.
QList<RemoveResult> uninstall(const QList<Target> &targets);

} // namespace NativeHost
