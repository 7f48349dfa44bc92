import QtQuick
import Lumavesper.Video

// A player's video over whatever frame it is given: clicks reach the items beneath it and
// assistive technology does not see it.
Item {
    id: root

    required property LoopPlayer player
    // Whether a frame is on show, covering the whole item.
    readonly property bool showing: view.showing

    enabled: false
    clip: true
    Accessible.ignored: true

    PlayerLayerView {
        id: view
        anchors.fill: parent
        player: root.player
        Accessible.ignored: true
    }
}
