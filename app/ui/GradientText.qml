import QtQuick
import Qt5Compat.GraphicalEffects

// A single-line text filled with the Holo gradient from its leading to its trailing edge.
Item {
    id: root
    property alias text: label.text
    property alias font: label.font
    property alias fontSizeMode: label.fontSizeMode
    property alias minimumPixelSize: label.minimumPixelSize
    readonly property alias contentWidth: label.contentWidth

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        anchors.fill: parent
        color: "white"
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        visible: false
    }
    LinearGradient {
        anchors.fill: parent
        source: label
        start: Qt.point(0, 0)
        end: Qt.point(Math.max(1, Math.min(label.implicitWidth, root.width)), 0)
        // The effect lays the stops out itself; it expects a vertical Gradient.
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.holo[0] }
            GradientStop { position: 0.25; color: Theme.holo[1] }
            GradientStop { position: 0.5; color: Theme.holo[2] }
            GradientStop { position: 0.75; color: Theme.holo[3] }
            GradientStop { position: 1.0; color: Theme.holo[4] }
        }
    }
}
