import QtQuick
import Lumavesper.Ui

// Running text of a screen or a card.
Text {
    color: Theme.text
    font.family: Theme.systemFamily
    font.pixelSize: 14
}
