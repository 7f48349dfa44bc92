import QtQuick
import Lumavesper.Ui

// A text button with the platform's default look on a dark window: text only, dimmed while
// disabled.
PushButton {
    id: control
    property color textColor: Theme.text
    padding: 4
    font.pixelSize: 14
    font.weight: Font.Medium
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.textColor
        opacity: control.enabled ? (control.pressed ? 0.7 : 1) : 0.4
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        FocusRing { target: control; radius: 6 }
    }
}
