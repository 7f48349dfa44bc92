#pragma once

#include "app/skins/skin.h"
#include "app/ui/screens/skinlistmodel.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The built-in skins of one rarity (one section of the Skins tab), in catalog order, with the
// badges of the session. An empty `rarity` lists every skin.
class SkinCatalogModel : public SkinListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rarity READ rarity WRITE setRarity NOTIFY rarityChanged)
    // The section's dot: the colour of its first skin's rarity.
    Q_PROPERTY(QColor color READ color NOTIFY rarityChanged)

public:
    enum Role {
        NameRole = FirstSubclassRole,
        RarityRole,
        RarityTitleRole,
        ColorRole,
        PosterUrlRole,
        CatalogIndexRole,
    };
    Q_ENUM(Role)

    explicit SkinCatalogModel(QObject *parent = nullptr);

    [[nodiscard]] QString rarity() const { return m_rarity; }
    void setRarity(const QString &rarity);
    [[nodiscard]] QColor color() const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;

    // The rarities that have at least one skin in `skins`, in the fixed order of the sections.
    [[nodiscard]] static QStringList sections(const QList<Skin> &skins);
    // "Legendary" for "legendary": the rarity with its first letter capitalised.
    [[nodiscard]] static QString rarityTitle(const QString &rarity);

Q_SIGNALS:
    void rarityChanged();

protected:
    [[nodiscard]] SharedState::SkinRef skinAt(int row) const override;
    [[nodiscard]] QVariant skinData(int row, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> skinRoleNames() const override;

private:
    void collect();

    QString m_rarity;
    QList<int> m_rows; // catalog indexes
};
