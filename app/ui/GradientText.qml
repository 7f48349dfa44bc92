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
        end: Qt.point(Math.min(label.contentWidth, root.width), 0)
        gradient: HoloGradient {}
    }
}
