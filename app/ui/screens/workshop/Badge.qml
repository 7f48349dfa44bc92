import QtQuick
import Lumavesper.Ui

// A small label on a coloured rounded background, over a poster.
Rectangle {
    id: badge
    property string text
    property color fill
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    radius: 5
    color: fill
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: "white"
        font.family: Theme.monoFamily
        font.pixelSize: 10
        font.weight: Font.Bold
    }
}
