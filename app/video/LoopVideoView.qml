import QtQuick
import Lumavesper.Video

// A looping video filling the item, cropped, for as long as the item exists: `source`, once
// switching to `fallbackSource` should its first load fail. Clicks reach the items beneath it
// and assistive technology does not see it.
Item {
    id: root

    property string source
    property string fallbackSource
    readonly property LoopPlayer player: loop.player
    // Whether a frame is on show: it covers the whole item, so what lies beneath need not be drawn.
    readonly property bool showing: fill.showing

    enabled: false
    Accessible.ignored: true

    LoopVideo {
        id: loop
        source: root.source
        fallbackSource: root.fallbackSource
    }

    FillPlayer {
        id: fill
        anchors.fill: parent
        player: loop.player
    }
}
