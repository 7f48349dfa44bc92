/*
 * Resolves each deployment setting from an environment variable or, when that is unset, from a
 * default compiled in as an LV_ macro. Text passes through fromEnv, then, for list settings,
 * through one of the two parsers, and the result lands in a function-local static. The first call
 * of an accessor therefore fixes its value for the process, and changing the environment
 * afterwards has no effect on it.
 */
#include "platform/settings.h"

#include <QtGlobal>

namespace Settings {
namespace {

// A variable that is set but empty still counts as set, so it replaces the default with an empty
// string.
QString fromEnv(const char *name, const char *fallback)
{
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(fallback);
}

} // namespace

QStringList parseList(const QString &text, QChar separator)
{
    QStringList out;
    for (const QString &part : text.split(separator, Qt::SkipEmptyParts)) {
        // Trimming can leave nothing of a part that was only spaces, hence the second check: "a,
        // ,b" gives a and b.
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

QList<ManifestDir> parseManifestDirs(const QString &text)
{
    // Entries are "firefox:PATH" or "chromium:PATH", and ':' also separates entries, so a
    // family keyword is paired with the part that follows it.
    QList<ManifestDir> out;
    const QStringList parts = text.split(u':');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString family = parts[i].trimmed().toLower();
        const QString path = parts[i + 1].trimmed();
        // Only absolute paths count. On a mismatch the loop moves on by one part, so
        // "firefox:chromium:/b" still yields Chromium with /b.
        if ((family == u"firefox" || family == u"chromium") && path.startsWith(u'/')) {
            out.append(
                {family == u"firefox" ? Browsers::Family::Firefox : Browsers::Family::Chromium,
                 path});
            // Steps over the path just used, so the next turn starts at the following keyword.
            ++i;
        }
    }
    return out;
}

QString serviceOrigin()
{
    static const QString value = fromEnv("LUMAVESPER_SERVICE_ORIGIN", LV_DEFAULT_SERVICE_ORIGIN);
    return value;
}

QString mediaOrigin()
{
    static const QString value = fromEnv("LUMAVESPER_MEDIA_ORIGIN", LV_DEFAULT_MEDIA_ORIGIN);
    return value;
}

QString storageDomain()
{
    static const QString value = fromEnv("LUMAVESPER_STORAGE_DOMAIN", LV_DEFAULT_STORAGE_DOMAIN);
    return value;
}

QString chartDomain()
{
    static const QString value = fromEnv("LUMAVESPER_CHART_DOMAIN", LV_DEFAULT_CHART_DOMAIN);
    return value;
}

QString browser()
{
    static const QString value = fromEnv("LUMAVESPER_BROWSER", LV_DEFAULT_BROWSER).trimmed();
    return value;
}

QStringList extensionIds()
{
    static const QStringList value =
        parseList(fromEnv("LUMAVESPER_EXTENSION_IDS", LV_DEFAULT_EXTENSION_IDS), u',');
    return value;
}

QStringList extensionOrigins()
{
    static const QStringList value =
        parseList(fromEnv("LUMAVESPER_EXTENSION_ORIGINS", LV_DEFAULT_EXTENSION_ORIGINS), u',');
    return value;
}

QList<ManifestDir> manifestDirs()
{
    static const QList<ManifestDir> value =
        parseManifestDirs(fromEnv("LUMAVESPER_MANIFEST_DIRS", LV_DEFAULT_MANIFEST_DIRS));
    return value;
}

QString firefoxExtensionPage()
{
    static const QString value =
        fromEnv("LUMAVESPER_FIREFOX_EXTENSION_PAGE", LV_DEFAULT_FIREFOX_EXTENSION_PAGE).trimmed();
    return value;
}

QString chromiumExtensionPage()
{
    static const QString value =
        fromEnv("LUMAVESPER_CHROMIUM_EXTENSION_PAGE", LV_DEFAULT_CHROMIUM_EXTENSION_PAGE).trimmed();
    return value;
}

int reduceMotionOverride()
{
    static const int value = [] {
        const QString v = qEnvironmentVariable("LUMAVESPER_REDUCE_MOTION").trimmed();
        if (v == u"1")
            return 1;
        if (v == u"0")
            return 0;
        // Unset and any text other than 1 or 0 end here alike.
        return -1;
    }();
    return value;
}

QString version()
{
    return QStringLiteral(LV_VERSION);
}

} // namespace Settings
