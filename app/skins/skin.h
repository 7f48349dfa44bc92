#pragma once

#include "app/skins/bundle.h"

#include <QColor>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One built-in skin of the extension's catalog. The catalog, the posters and the preview page
// are files of the extension bundle inside the app's plug-ins folder; nothing here writes them.
struct Skin {
    QString id;
    QString name;
    QString rarity;
    QString mood;
    QString accent;

    friend bool operator==(const Skin &, const Skin &) = default;

    // The catalog in file order, read once per process on first use (from any thread). Empty
    // when the bundle or the file is missing or any element of it is malformed.
    [[nodiscard]] static const QList<Skin> &catalog();

    // The decoding used by catalog(): a JSON array of objects with the five string members.
    // Anything else, in any element, gives the empty list.
    [[nodiscard]] static QList<Skin> decodeCatalog(const QByteArray &json);
    // Reads and decodes one catalog file; empty when it cannot be read.
    [[nodiscard]] static QList<Skin> readCatalog(const QString &path);

    // "starter", "common", "rare", "epic", "legendary": the order of the screens' sections.
    [[nodiscard]] static const QStringList &rarities();
    // The colour of a rarity, by exact text; grey for "starter" and any unknown word.
    [[nodiscard]] static QColor rarityColor(const QString &rarity);
    [[nodiscard]] QColor rarityColor() const { return rarityColor(rarity); }

    // The poster file of a skin, whether or not it exists; empty only without a bundle.
    [[nodiscard]] static QUrl posterURL(const QString &id);
};

inline size_t qHash(const Skin &skin, size_t seed = 0)
{
    return qHashMulti(seed, skin.id, skin.name, skin.rarity, skin.mood, skin.accent);
}
