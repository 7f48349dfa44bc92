/*
 * Turns a JSON file of the extension bundle into the list of skins, and maps ids and rarities to
 * poster files and colours. catalog() finds the bundle, readCatalog() loads the file and
 * decodeCatalog() checks it; a failure at any step comes out as an empty list. The result of
 * catalog() is kept for the process, while posterURL() looks the bundle up on each call.
 */
#include "app/skins/skin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QList<Skin> Skin::decodeCatalog(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    QList<Skin> skins;
    skins.reserve(array.size());
    for (const QJsonValue element : array) {
        // One bad element rejects the whole catalog, so a caller gets all skins or none. Members
        // beyond the five are ignored.
        if (!element.isObject())
            return {};
        const QJsonObject object = element.toObject();
        Skin skin;
        const std::pair<QLatin1String, QString *> members[] = {
            {QLatin1String("id"), &skin.id},         {QLatin1String("name"), &skin.name},
            {QLatin1String("rarity"), &skin.rarity}, {QLatin1String("mood"), &skin.mood},
            {QLatin1String("accent"), &skin.accent},
        };
        for (const auto &[key, field] : members) {
            // A missing member reads as undefined and fails isString() just as a number does; an
            // empty string passes.
            const QJsonValue value = object.value(key);
            if (!value.isString())
                return {};
            *field = value.toString();
        }
        skins.append(std::move(skin));
    }
    return skins;
}

QList<Skin> Skin::readCatalog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeCatalog(file.readAll());
}

const QList<Skin> &Skin::catalog()
{
    // An empty result is kept too, so a bundle that appears later is not seen before the next
    // start.
    static const QList<Skin> skins = [] {
        const QUrl resources = extensionResourcesURL();
        if (resources.isEmpty())
            return QList<Skin>();
        return readCatalog(resources.toLocalFile() + QStringLiteral("/catalog.json"));
    }();
    return skins;
}

const QStringList &Skin::rarities()
{
    static const QStringList names{QStringLiteral("starter"), QStringLiteral("common"),
                                   QStringLiteral("rare"), QStringLiteral("epic"),
                                   QStringLiteral("legendary")};
    return names;
}

QColor Skin::rarityColor(const QString &rarity)
{
    if (rarity == QLatin1String("common"))
        return QColor::fromRgbF(0.435f, 0.827f, 0.608f);
    if (rarity == QLatin1String("rare"))
        return QColor::fromRgbF(0.306f, 0.639f, 1.0f);
    if (rarity == QLatin1String("epic"))
        return QColor::fromRgbF(0.718f, 0.482f, 1.0f);
    if (rarity == QLatin1String("legendary"))
        return QColor::fromRgbF(1.0f, 0.71f, 0.278f);
    return QColor::fromRgbF(0.639f, 0.675f, 0.725f);
}

QUrl Skin::posterURL(const QString &id)
{
    const QUrl resources = extensionResourcesURL();
    if (resources.isEmpty())
        return {};
    // fromLocalFile() takes a plain path, so the id goes in without URL escaping.
    return QUrl::fromLocalFile(resources.toLocalFile() + QStringLiteral("/posters/") + id
                               + QStringLiteral(".jpg"));
}
