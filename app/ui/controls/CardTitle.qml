import QtQuick
import Lumavesper.Ui

// The title of a card or a sheet's toolbar.
Text {
    color: Theme.white
    font.family: Theme.systemFamily
    font.pixelSize: 15
    font.weight: Font.DemiBold
}
