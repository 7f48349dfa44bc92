import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// A titled group of rows on card backgrounds, with an optional footer.
ColumnLayout {
    id: root
    property string title
    property string footer
    default property alias rows: box.data
    spacing: 6

    Text {
        Layout.leftMargin: 14
        visible: root.title.length > 0
        text: root.title
        color: Theme.muted
        font.pixelSize: 12
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight
        radius: 10
        color: Theme.card
        border.width: 1
        border.color: Theme.stroke
        ColumnLayout {
            id: box
            width: parent.width
            spacing: 0
        }
    }
    CaptionText {
        objectName: "sectionFooter"
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        visible: root.footer.length > 0
        text: root.footer
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
    }
}
