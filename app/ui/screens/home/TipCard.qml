import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// One of Home's information cards: a symbol, a title and a paragraph.
Card {
    id: root
    property string symbol
    property color symbolColor: Theme.violet
    property var symbolGradient: []
    property string title
    property string body
    padding: 18

    RowLayout {
        width: parent.width
        spacing: 14
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: root.symbol
            size: 20
            color: root.symbolColor
            gradient: root.symbolGradient
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            CardTitle {
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BodyText {
                Layout.fillWidth: true
                text: root.body
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
