import QtQuick
import Lumavesper.Ui

// The primary call to action: black bold label on a Holo capsule; a black spinner over the
// invisible label while `loading`, so the size never changes.
PushButton {
    id: control
    property bool loading: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(54, implicitContentHeight + topPadding + bottomPadding)
    padding: 12
    horizontalPadding: 24
    font.family: Theme.systemFamily
    font.pixelSize: 17
    font.weight: Font.Bold

    // Press feedback on the drawn parts, so a caller's own opacity (a dimmed, not yet usable
    // button) multiplies with it and is not animated.
    property real pressOpacity: pressed ? 0.9 : 1
    scale: pressed ? 0.98 : 1
    Behavior on scale { SpringAnimation { spring: Theme.pressSpring; damping: Theme.pressDamping; epsilon: 0.0005 } }
    Behavior on pressOpacity { SpringAnimation { spring: Theme.pressSpring; damping: Theme.pressDamping; epsilon: 0.001 } }

    contentItem: Item {
        opacity: control.pressOpacity
        // Sized by the label (the first child); an id here would defeat the style's deferral.
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Text {
            anchors.centerIn: parent
            text: control.text
            font: control.font
            color: "black"
            opacity: control.loading ? 0 : 1
            elide: Text.ElideRight
        }
        Spinner {
            anchors.centerIn: parent
            visible: control.loading
            running: visible
            color: "black"
        }
    }

    background: Rectangle {
        opacity: control.pressOpacity
        implicitHeight: 54
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Theme.holo[0] }
            GradientStop { position: 0.25; color: Theme.holo[1] }
            GradientStop { position: 0.5; color: Theme.holo[2] }
            GradientStop { position: 0.75; color: Theme.holo[3] }
            GradientStop { position: 1.0; color: Theme.holo[4] }
        }
        FocusRing { target: control; radius: parent.radius }
    }
}
