/*
 * Filters the shared skin catalog by rarity and serves the matches as list rows. The rows hold
 * catalog indexes, not skins, so a lookup goes from row to index to Skin. A change of rarity
 * rebuilds the index list inside a model reset. The row accessors do no range check of their own
 * and need a row from 0 to rowCount() - 1.
 */
#include "app/ui/screens/skins/skincatalogmodel.h"

#include "app/session/session.h"

SkinCatalogModel::SkinCatalogModel(QObject *parent)
    : SkinListModel(parent)
{
    collect();
}

void SkinCatalogModel::setRarity(const QString &rarity)
{
    if (rarity == m_rarity)
        return;
    // The rows may change in number, so they are rebuilt inside the reset. The signal comes after
    // it, when color() already reads the new rows.
    beginResetModel();
    m_rarity = rarity;
    collect();
    endResetModel();
    Q_EMIT rarityChanged();
}

void SkinCatalogModel::collect()
{
    m_rows.clear();
    const QList<Skin> &catalog = Skin::catalog();
    for (int i = 0; i < catalog.size(); ++i) {
        // With catalog rarities a, b, a and "a" chosen, m_rows becomes 0, 2.
        if (m_rarity.isEmpty() || catalog[i].rarity == m_rarity)
            m_rows.append(i);
    }
}

QColor SkinCatalogModel::color() const
{
    // An empty section has no first row to read, so its colour comes from the rarity string alone.
    return m_rows.isEmpty() ? Skin::rarityColor(m_rarity)
                            : Skin::catalog()[m_rows.first()].rarityColor();
}

int SkinCatalogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QStringList SkinCatalogModel::sections(const QList<Skin> &skins)
{
    QStringList present;
    // Walking the fixed list, not the skins, gives the order; a rarity missing from that list gets
    // no section.
    for (const QString &rarity : Skin::rarities()) {
        if (std::any_of(skins.begin(), skins.end(),
                        [&](const Skin &s) { return s.rarity == rarity; }))
            present.append(rarity);
    }
    return present;
}

QString SkinCatalogModel::rarityTitle(const QString &rarity)
{
    return rarity.left(1).toUpper() + rarity.mid(1);
}

SharedState::SkinRef SkinCatalogModel::skinAt(int row) const
{
    return {QStringLiteral("scene"), Skin::catalog()[m_rows[row]].id};
}

QVariant SkinCatalogModel::skinData(int row, int role) const
{
    const Skin &skin = Skin::catalog()[m_rows[row]];
    switch (role) {
    case NameRole:
        return skin.name;
    case RarityRole:
        return skin.rarity;
    case RarityTitleRole:
        return rarityTitle(skin.rarity);
    case ColorRole:
        return skin.rarityColor();
    case PosterUrlRole:
        return Skin::posterURL(skin.id);
    case CatalogIndexRole:
        // The catalog index, not the row: under a filter, row 1 can be index 2.
        return m_rows[row];
    default:
        return {};
    }
}

QHash<int, QByteArray> SkinCatalogModel::skinRoleNames() const
{
    return {
        {NameRole, "name"},
        {RarityRole, "rarity"},
        {RarityTitleRole, "rarityTitle"},
        {ColorRole, "rarityColor"},
        {PosterUrlRole, "posterUrl"},
        {CatalogIndexRole, "catalogIndex"},
    };
}
