import QtQuick
import Lumavesper.Ui

// The smallest muted text: a footer, a hint, a row's kind.
Text {
    color: Theme.muted
    font.family: Theme.systemFamily
    font.pixelSize: 12
}
