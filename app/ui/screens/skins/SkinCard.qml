pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Lumavesper.Ui
import Lumavesper.Skins

// A catalog tile: the poster, the skin's name over a shade, the rarity bar and the badge
// ("ON CHART", "NEXT"). One accessible button, "Name, Rarity"; a click, Space, Return, Enter
// or the accessibility press action opens its sheet (clicked).
AbstractButton {
    id: card

    required property string name
    required property string rarityTitle
    required property color rarityColor
    required property url posterUrl
    required property bool onChart
    required property bool next
    required property int catalogIndex

    implicitWidth: 200
    implicitHeight: Math.round(width / 1.6)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("%1, %2").arg(name).arg(rarityTitle)
    // The badge the tile shows (NEXT, ON CHART), read after the name.
    Accessible.description: card.badge
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) card.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) card.clicked() }

    readonly property string badge: onChart ? qsTr("ON CHART") : next ? qsTr("NEXT") : ""

    contentItem: null
    background: null

    Item {
        anchors.fill: parent
        // Rounded without a mask layer: the poster comes with its corners baked in, the shade
        // is a rounded rectangle, and the rarity bar is the lowest strip of one.
        Item {
            id: face
            anchors.fill: parent

            PosterImage {
                anchors.fill: parent
                url: card.posterUrl
                fill: Theme.raised
                radius: 16
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.7) }
                }
            }
            Text {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                padding: 10
                text: card.name
                color: "white"
                font.family: Theme.systemFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 3
                clip: true
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: face.height
                    radius: 16
                    color: card.rarityColor
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: Theme.stroke
        }
        Rectangle {
            objectName: "skinBadge"
            visible: card.badge.length > 0
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: badgeText.implicitWidth + 14
            height: badgeText.implicitHeight + 8
            radius: height / 2
            color: card.onChart ? Theme.teal : Theme.violet
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: card.badge
                color: "white"
                font.family: Theme.systemFamily
                // 9.5 points, to the nearest whole pixel size.
                font.pixelSize: 10
                font.weight: Font.Black
                font.letterSpacing: 0.8
                Accessible.ignored: true
            }
        }
        FocusRing {
            target: card
            radius: 18
        }
    }
}
