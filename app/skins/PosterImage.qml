import QtQuick

// A skin's poster filling the item, cropped to keep its aspect ratio. The file is read afresh
// each time the picture is built (no cache); without a readable image the item shows `fill`.
// With a `radius`, the poster provider bakes the rounded corners into the picture it decodes
// (as the Workshop's tiles do), so no mask layer is drawn over it.
Item {
    id: root

    property url url
    // Theme.raised
    property color fill: Qt.rgba(0.078, 0.075, 0.114, 1)
    // The corner radius in points; 0 for square corners.
    property real radius: 0
    readonly property bool loaded: image.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        color: root.fill
        radius: root.radius
        visible: !root.loaded
    }

    Image {
        id: image
        anchors.fill: parent
        readonly property real dpr: Screen.devicePixelRatio
        readonly property bool rounded: root.radius > 0
        // A rounded poster is baked at exactly the item's size, so asked for only once it has one.
        source: String(root.url) === "" ? ""
                : !image.rounded ? root.url
                : root.width <= 0 || root.height <= 0 ? ""
                : "image://poster/" + encodeURIComponent(String(root.url)) + "?tile="
                  + Math.round(root.radius * image.dpr) + ",0,000000,all"
        fillMode: Image.PreserveAspectCrop
        cache: false
        asynchronous: true
        // Decoded near the shown size, in steps so a resize does not re-read at every pixel; a
        // baked poster at its exact size in device pixels.
        sourceSize.width: image.rounded ? Math.ceil(root.width * image.dpr)
                                        : Math.ceil(root.width * image.dpr / 64) * 64
        sourceSize.height: image.rounded ? Math.ceil(root.height * image.dpr)
                                         : Math.ceil(root.height * image.dpr / 64) * 64
        visible: root.loaded
    }
}
