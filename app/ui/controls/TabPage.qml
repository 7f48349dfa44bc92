import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// A tab's page with its title, for tabs whose content comes later.
Item {
    id: root
    property string title

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Text {
            text: root.title
            color: Theme.white
            font.family: Theme.displayFamily
            font.pixelSize: 28
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillHeight: true }
    }
}
