pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Lumavesper.Ui
import Lumavesper.Session
import Lumavesper.Skins

// The Skins tab: the header, the own-media card and one section per rarity of the built-in
// catalog, each a grid of tiles; a tile opens the skin's sheet with its live preview.
FocusScope {
    id: root
    objectName: "skinsView"
    required property Session session
    // False while another tab is shown.
    property bool active: true
    // The browser as the texts name it, inside a sentence ("Firefox", "your browser"), and its
    // toolbar ("Firefox’s toolbar", "the browser’s toolbar").
    property string browserName: BrowserInfo.name
    property string browserToolbar: BrowserInfo.toolbar

    SkinsState {
        id: skins
        objectName: "skinsState"
        session: root.session
    }

    Flickable {
        id: flick
        objectName: "skinsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            y: 12
            width: Math.min(flick.width, 900) - 36
            x: Math.round((flick.width - width) / 2)
            spacing: 22

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: qsTr("Skins")
                    color: Theme.white
                    font.family: Theme.displayFamily
                    font.pixelSize: 30
                    font.weight: Font.ExtraBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                LeadText {
                    width: parent.width
                    text: qsTr("Every skin is yours. Click one to preview it live.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                }
            }

            MyMediaCard {
                width: parent.width
                browserName: root.browserName
                browserToolbar: root.browserToolbar
            }

            Repeater {
                model: skins.sections

                Column {
                    id: section
                    required property string modelData
                    objectName: "skinSection_" + modelData
                    width: column.width
                    spacing: 10

                    SkinCatalogModel {
                        id: sectionSkins
                        session: root.session
                        rarity: section.modelData
                    }

                    Row {
                        spacing: 8
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: sectionSkins.color
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.modelData.toUpperCase()
                            color: Theme.muted
                            font.family: Theme.systemFamily
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            font.letterSpacing: 1.4
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("%1/%2").arg(sectionSkins.count).arg(sectionSkins.count)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            color: Theme.muted
                            font.family: Theme.monoFamily
                            font.pixelSize: 12
                        }
                    }

                    // Adaptive columns: as many tiles of at least 150 points as fit, none wider
                    // than 260, 12 points apart.
                    Grid {
                        id: grid
                        readonly property int fit: Math.max(1, Math.floor((section.width + 12) / (150 + 12)))
                        readonly property real tileWidth: Math.floor(Math.min(260, (section.width - 12 * (fit - 1)) / fit))
                        // The full grid of columns is centred; a short section fills them from the left.
                        x: Math.round((section.width - fit * tileWidth - 12 * (fit - 1)) / 2)
                        columns: fit
                        columnSpacing: 12
                        rowSpacing: 12

                        Repeater {
                            model: sectionSkins
                            SkinCard {
                                objectName: "skinCard_" + skinId
                                required property string skinId
                                width: grid.tileWidth
                                onPressed: sheet.prepare()
                                onClicked: {
                                    sheet.skinName = name
                                    skins.open = catalogIndex
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    SkinDetailSheet {
        id: sheet
        session: root.session
        skin: skins.open
        browserName: root.browserName
        onClosed: skins.open = -1
    }
}
