import QtQuick
import Lumavesper.Ui

// A toolbar's push button: Cancel, Done.
PushButton {
    id: control
    property bool emphasized: false
    implicitHeight: 30
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 14
    font.weight: emphasized ? Font.DemiBold : Font.Medium
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.emphasized ? "black" : Theme.white
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: control.emphasized ? Theme.violet : Theme.raised
        opacity: control.pressed ? 0.8 : 1
        border.width: 1
        border.color: Theme.stroke
        FocusRing { target: control; radius: 10 }
    }
}
