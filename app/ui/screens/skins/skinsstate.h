#pragma once

#include "app/ui/screens/screenstate.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The Skins tab: which rarity sections it shows and which skin's detail sheet is open.
class SkinsState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // The rarities with at least one catalog skin, in the fixed order; never changes.
    Q_PROPERTY(QStringList sections READ sections CONSTANT)
    // The catalog index of the skin whose sheet is shown, or -1.
    Q_PROPERTY(int open READ open WRITE setOpen NOTIFY openChanged)

public:
    using ScreenState::ScreenState;

    [[nodiscard]] static QStringList sections();
    [[nodiscard]] int open() const { return m_open; }
    void setOpen(int index);

Q_SIGNALS:
    void openChanged();

private:
    int m_open = -1;
};
