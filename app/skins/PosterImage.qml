import QtQuick

// A skin's poster filling the item, cropped to keep its aspect ratio. The file is read afresh
// each time the picture is built (no cache); without a readable image the item shows `fill`.
Item {
    id: root

    property url url
    // Theme.raised
    property color fill: Qt.rgba(0.078, 0.075, 0.114, 1)
    readonly property bool loaded: image.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        color: root.fill
        visible: !root.loaded
    }

    Image {
        id: image
        anchors.fill: parent
        source: root.url
        fillMode: Image.PreserveAspectCrop
        cache: false
        asynchronous: true
        // Decoded near the shown size, in steps so a resize does not re-read at every pixel.
        sourceSize.width: Math.ceil(root.width * Screen.devicePixelRatio / 64) * 64
        sourceSize.height: Math.ceil(root.height * Screen.devicePixelRatio / 64) * 64
    }
}
