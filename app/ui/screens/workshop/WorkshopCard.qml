import QtQuick
import Lumavesper.Ui

// One Workshop tile: the poster with its quality and on-chart badges, the title, the creator
// and the like count. One accessible button, "Title by creator, N likes".
FocusScope {
    id: card
    property string title
    property string creator
    property int likes: 0
    property bool liked: false
    property string quality
    property url posterUrl
    property bool showsOnChart: false
    property string accessibleName
    signal activated()

    implicitHeight: poster.height + info.height
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    // What the tile shows besides: its quality badge, the filled heart, the on-chart badge.
    Accessible.description: {
        let parts = card.quality
        if (card.liked)
            parts += (parts.length > 0 ? ", " : "") + qsTr("Liked")
        if (card.showsOnChart)
            parts += (parts.length > 0 ? ", " : "") + qsTr("ON CHART")
        return parts
    }
    Accessible.focusable: true
    Accessible.onPressAction: card.activated()
    Keys.onReturnPressed: card.activated()
    Keys.onEnterPressed: card.activated()
    Keys.onSpacePressed: card.activated()

    // The tile's shape and its 1-point outline in one rectangle; the poster brings its own
    // rounded top corners and outline (baked in when it is decoded), so no mask, clip or
    // outline rectangle is drawn over each tile.
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        color: Theme.card
        border.width: 1
        border.color: Theme.stroke
        // Drawn once into a texture of its own: a scrolled frame then draws one quad per tile
        // rather than every rectangle, text and icon of it.
        layer.enabled: true

        Item {
            id: poster
            width: parent.width
            height: Math.round(width / 1.6)

            // Until the poster is there: its fill with the same rounded top and outline.
            Item {
                anchors.fill: parent
                visible: image.status !== Image.Ready
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: Theme.raised
                    border.width: 1
                    border.color: Theme.stroke
                }
                // Squares the lower corners, leaving the frame's outline at the sides.
                Rectangle {
                    x: 1
                    y: parent.height / 2
                    width: parent.width - 2
                    height: parent.height / 2
                    color: Theme.raised
                }
            }
            Image {
                id: image
                anchors.fill: parent
                readonly property real dpr: Screen.devicePixelRatio
                // Baked at the tile's size, so asked for only once it has one.
                readonly property string remote: String(card.posterUrl)
                source: image.remote === "" || width <= 0 || height <= 0 ? ""
                        : image.remote + "?tile=" + Math.round(16 * image.dpr) + "," + Math.round(image.dpr)
                          + "," + String(Theme.stroke).substring(1, 7)
                asynchronous: true
                sourceSize.width: Math.ceil(width * dpr)
                sourceSize.height: Math.ceil(height * dpr)
                visible: status === Image.Ready
                Accessible.ignored: true
            }
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                layoutDirection: Qt.LeftToRight
                Badge {
                    objectName: "qualityBadge"
                    visible: card.quality.length > 0
                    text: card.quality
                    fill: Qt.rgba(0, 0, 0, 0.6)
                }
            }
            Badge {
                objectName: "onChartBadge"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                visible: card.showsOnChart
                text: qsTr("ON CHART")
                fill: Theme.teal
            }
        }

        Item {
            id: info
            anchors.top: poster.bottom
            width: parent.width
            height: Math.max(names.implicitHeight, count.implicitHeight) + 20

            Column {
                id: names
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: count.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: card.title
                    color: Theme.white
                    font.family: Theme.systemFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    text: "@" + card.creator
                    color: Theme.muted
                    font.family: Theme.monoFamily
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Row {
                id: count
                objectName: "likeCount"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.liked ? "heart.fill" : "heart"
                    size: 12
                    color: card.liked ? Theme.pink : Theme.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.likes
                    color: card.liked ? Theme.pink : Theme.muted
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
        }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: 19
        color: "transparent"
        border.width: 2
        border.color: Theme.violet
        visible: card.activeFocus
    }
    TapHandler { onTapped: card.activated() }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
