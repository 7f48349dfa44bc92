pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui

// An indeterminate progress spinner: a ring of fading spokes turning in steps.
Item {
    id: root
    property color color: Theme.text
    property bool running: true
    property int spokes: 8
    implicitWidth: 20
    implicitHeight: 20
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Loading")

    Item {
        id: wheel
        anchors.fill: parent
        Repeater {
            model: root.spokes
            Rectangle {
                id: spoke
                required property int index
                x: wheel.width / 2 - width / 2
                y: 0
                width: Math.max(2, wheel.width / 9)
                height: wheel.height * 0.3
                radius: width / 2
                color: root.color
                opacity: 0.25 + 0.75 * (index / (root.spokes - 1))
                transform: Rotation {
                    origin.x: spoke.width / 2
                    origin.y: wheel.height / 2
                    angle: spoke.index * 360 / root.spokes
                }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
