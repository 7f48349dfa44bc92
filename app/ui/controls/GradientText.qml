import QtQuick
import Lumavesper.Ui

// A single-line text filled with the Holo gradient from its leading to its trailing edge. The
// hidden Text lays the line out (fitting, metrics); the label paints it with the gradient.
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
    GradientLabel {
        anchors.fill: parent
        text: label.text
        // The fitted size, which differs from font.pixelSize once fontSizeMode shrinks the line.
        font {
            family: label.font.family
            weight: label.font.weight
            italic: label.font.italic
            letterSpacing: label.font.letterSpacing
            wordSpacing: label.font.wordSpacing
            pixelSize: label.fontInfo.pixelSize
        }
        textBaseline: label.baselineOffset
        gradientWidth: Math.max(1, Math.min(label.implicitWidth, root.width))
        colors: Theme.holo
    }
}
