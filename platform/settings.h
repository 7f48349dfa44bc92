#pragma once

#include "platform/browserfamily.h"

#include <QString>
#include <QStringList>

// Deployment settings. Each has a build-time default (a CMake cache variable) and can be
// overridden by the environment variable of the same name; values are read once per process.
namespace Settings {

// A manifest folder named by LUMAVESPER_MANIFEST_DIRS.
struct ManifestDir {
    Browsers::Family family = Browsers::Family::Unknown;
    QString path;
    bool operator==(const ManifestDir &) const = default;
};

[[nodiscard]] QString serviceOrigin();        // LUMAVESPER_SERVICE_ORIGIN
[[nodiscard]] QString mediaOrigin();          // LUMAVESPER_MEDIA_ORIGIN
[[nodiscard]] QString storageDomain();        // LUMAVESPER_STORAGE_DOMAIN
[[nodiscard]] QString chartDomain();          // LUMAVESPER_CHART_DOMAIN
[[nodiscard]] QString browser();              // LUMAVESPER_BROWSER; empty: the default web browser
[[nodiscard]] QStringList extensionIds();     // LUMAVESPER_EXTENSION_IDS
[[nodiscard]] QStringList extensionOrigins(); // LUMAVESPER_EXTENSION_ORIGINS
[[nodiscard]] QList<ManifestDir> manifestDirs(); // LUMAVESPER_MANIFEST_DIRS
// Where the user gets the extension for each browser family; empty: the service's download page.
[[nodiscard]] QString firefoxExtensionPage();  // LUMAVESPER_FIREFOX_EXTENSION_PAGE
[[nodiscard]] QString chromiumExtensionPage(); // LUMAVESPER_CHROMIUM_EXTENSION_PAGE
// LUMAVESPER_REDUCE_MOTION: 1 forces Reduce Motion on, 0 off; unset (-1) follows the desktop.
[[nodiscard]] int reduceMotionOverride();

// The app's short version, from the CMake project.
[[nodiscard]] QString version();

// Parsers behind the accessors, exposed so they can be tested without the environment.
[[nodiscard]] QStringList parseList(const QString &text, QChar separator);
[[nodiscard]] QList<ManifestDir> parseManifestDirs(const QString &text);

} // namespace Settings
