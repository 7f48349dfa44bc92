import QtQuick
import Lumavesper.Ui

// The introductory line under a screen's or a step's title.
Text {
    color: Theme.text
    font.family: Theme.systemFamily
    font.pixelSize: 15
}
