import QtQuick
import Lumavesper.LiveSkin

// A live preview of the skin `skinId` over black: what the page leaves transparent, and the
// whole area while the page loads or when there is none, shows black. Where no web view can
// start (LiveSkinSupport.webViewCanStart), the skin's poster `posterUrl` stands in for it.
Rectangle {
    id: root

    property string skinId
    property url posterUrl
    readonly property bool live: LiveSkinSupport.webViewCanStart
    // The LiveSkinWeb inside, null when no web view can start.
    readonly property Item web: loader.item as Item

    color: "black"

    Loader {
        id: loader
        anchors.fill: parent
        active: root.live
        // Unbound: Qt 6.4 refuses to instantiate a bound component in a Loader.
        // qmllint disable unqualified
        sourceComponent: LiveSkinWeb {
            skinId: root.skinId
        }
        // qmllint enable unqualified
    }

    Image {
        objectName: "liveSkinPoster"
        anchors.fill: parent
        visible: !root.live
        source: root.live ? "" : root.posterUrl
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // Decoded near the shown size, in steps so a resize does not decode again at every pixel.
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio / 64) * 64
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio / 64) * 64
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Skin poster")
    }
}
