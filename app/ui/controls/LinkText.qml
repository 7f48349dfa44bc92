import QtQuick
import Lumavesper.Ui

// An inline text link: opens `url` with the default URL handler; reachable by Tab.
BodyText {
    id: link
    property url url
    font.underline: hover.hovered || activeFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: Qt.openUrlExternally(url)
    Keys.onReturnPressed: Qt.openUrlExternally(url)
    Keys.onEnterPressed: Qt.openUrlExternally(url)
    Keys.onSpacePressed: Qt.openUrlExternally(url)

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: Qt.openUrlExternally(link.url) }
    FocusRing { target: null; visible: link.activeFocus; radius: 4 }
}
