import QtQuick
import Lumavesper.Ui

// The secondary action: white semibold label on a raised capsule with a hairline border.
PushButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(50, implicitContentHeight + topPadding + bottomPadding)
    padding: 12
    horizontalPadding: 22
    font.family: Theme.systemFamily
    font.pixelSize: 16
    font.weight: Font.DemiBold

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.white
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Item {
        implicitHeight: 50
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.raised
            opacity: control.pressed ? 1.0 : 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.stroke
        }
        FocusRing { target: control; radius: height / 2 }
    }
}
