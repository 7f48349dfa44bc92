import QtQuick
import Lumavesper.Ui

// The logo and the product name, the second run filled with the Holo gradient. One
// accessibility element, "Lumavesper".
Row {
    id: root
    property real size: 18
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Lumavesper"

    SvgImage {
        anchors.verticalCenter: parent.verticalCenter
        width: 1.3 * root.size
        height: 1.3 * root.size
        source: "qrc:/lumavesper/art/mark.svg"
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        Accessible.ignored: true
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
        Text {
            text: "Luma"
            color: Theme.white
            font.family: Theme.displayFamily
            font.pixelSize: root.size
            font.weight: Font.Bold
            Accessible.ignored: true
        }
        GradientText {
            text: "vesper"
            font.family: Theme.displayFamily
            font.pixelSize: root.size
            font.weight: Font.Bold
            Accessible.ignored: true
        }
    }
}
