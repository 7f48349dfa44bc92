import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// Three links to the service's pages, in one card separated by hairlines.
Rectangle {
    id: root
    objectName: "linksCard"
    implicitHeight: rows.implicitHeight
    radius: 24
    color: Theme.card
    border.width: 1
    border.color: Theme.stroke

    ColumnLayout {
        id: rows
        width: parent.width
        spacing: 0
        Repeater {
            model: [
                { symbol: "laptopcomputer", title: qsTr("On your computer too"), subtitle: qsTr("Chrome extension and the Mac & Windows app. Same account."), path: "/download" },
                { symbol: "bubble.left.and.bubble.right", title: qsTr("Community"), subtitle: qsTr("New skins first, help, and ideas."), path: "/discord" },
                { symbol: "book", title: qsTr("Guides"), subtitle: qsTr("Step-by-step help with pictures."), path: "/guides" }
            ]
            ColumnLayout {
                id: entry
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    visible: entry.index > 0
                    color: Theme.stroke
                }
                PushButton {
                    id: link
                    objectName: "link:" + entry.modelData.path
                    Layout.fillWidth: true
                    padding: 16
                    Accessible.role: Accessible.Link
                    Accessible.name: entry.modelData.title
                    Accessible.description: entry.modelData.subtitle
                    onClicked: Qt.openUrlExternally(AppInfo.serviceUrl(entry.modelData.path))
                    background: Item { FocusRing { target: link; anchors.margins: 2; radius: 20 } }
                    contentItem: RowLayout {
                        spacing: 14
                        Item {
                            Layout.preferredWidth: 26
                            Layout.preferredHeight: 20
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: entry.modelData.symbol
                                size: 19
                                color: Theme.violet
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            CardTitle {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                elide: Text.ElideRight
                            }
                            SecondaryText {
                                Layout.fillWidth: true
                                text: entry.modelData.subtitle
                                wrapMode: Text.Wrap
                            }
                        }
                        SymbolIcon {
                            name: "arrow.up.right"
                            size: 13
                            weight: 2.5
                            color: Theme.muted
                        }
                    }
                }
            }
        }
    }
}
