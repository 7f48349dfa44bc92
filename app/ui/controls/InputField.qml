import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic

// The sign-in fields' frame: 18-point text, 18 points of padding at the sides, at least 58
// points tall, a raised fill with radius 16 and a hairline border.
TextField {
    id: field
    implicitHeight: Math.max(58, contentHeight + topPadding + bottomPadding)
    leftPadding: 18
    rightPadding: 18
    font.pixelSize: 18
    color: Theme.white
    placeholderTextColor: Theme.muted
    selectionColor: Theme.violet
    selectedTextColor: "black"
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: placeholderText

    background: Rectangle {
        radius: 16
        color: Theme.raised
        border.width: 1
        border.color: field.activeFocus ? Theme.violet : Theme.stroke
    }
}
