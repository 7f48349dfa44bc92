import QtQuick
import Lumavesper.LiveSkin

// Made for a moment by a press on a tile: starts the live preview's web engine while the
// button is held, so that the click's sheet does not wait for it.
QtObject {
    Component.onCompleted: LiveSkinSupport.prepare()
}
