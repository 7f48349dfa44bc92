import QtQuick
import Lumavesper.Ui

// Smaller running text: a dialog's message, a row's detail, a status line.
Text {
    color: Theme.text
    font.family: Theme.systemFamily
    font.pixelSize: 13
}
