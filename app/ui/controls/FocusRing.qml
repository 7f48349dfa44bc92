import QtQuick
import Lumavesper.Ui
import QtQuick.Templates as T

// The keyboard focus outline, tinted with the accent colour, drawn just outside its parent.
Rectangle {
    property T.Control target
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.violet
    visible: target !== null && target.visualFocus === true
}
