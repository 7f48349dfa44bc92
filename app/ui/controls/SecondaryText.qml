import QtQuick
import Lumavesper.Ui

// Muted text beside or under a title: a subtitle, a notice.
Text {
    color: Theme.muted
    font.family: Theme.systemFamily
    font.pixelSize: 13
}
