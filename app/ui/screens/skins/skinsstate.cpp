/*
 * Lists the rarity sections the catalog fills and holds one open catalog index, storing any index
 * outside the catalog as -1.
 */
#include "app/ui/screens/skins/skinsstate.h"

#include "app/session/session.h"
#include "app/skins/skin.h"
#include "app/ui/screens/skins/skincatalogmodel.h"

QStringList SkinsState::sections()
{
    return SkinCatalogModel::sections(Skin::catalog());
}

void SkinsState::setOpen(int index)
{
    if (index < 0 || index >= Skin::catalog().size())
        index = -1;
    if (index == m_open)
        return;
    m_open = index;
    Q_EMIT openChanged();
}
