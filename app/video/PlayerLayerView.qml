import QtQuick
import QtMultimedia
import Lumavesper.Video

// Shows a player's video filling the item, cropping the overflow (never letterboxed). It stays
// bound to the player it was created with: a different player needs a new view.
VideoOutput {
    id: root

    required property LoopPlayer player

    // The first player given is the one shown.
    property LoopPlayer shown: null
    // Whether a picture is on show: it then covers the whole item. The source rectangle is set
    // on the GUI thread after the frame has reached the item, and cleared with it.
    readonly property bool showing: sourceRect.width > 0 && sourceRect.height > 0

    function attach() {
        if (!root.shown && root.player) {
            root.shown = root.player
            root.player.videoOutput = root
        }
    }

    fillMode: VideoOutput.PreserveAspectCrop
    onPlayerChanged: root.attach()
    Component.onCompleted: root.attach()
}
