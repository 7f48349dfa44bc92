import QtQuick

// Keeps the keyboard focus in sight, for every screen and sheet of its window: whenever the focus
// moves by keyboard or from code to an item inside scrolling views (any Flickable: a ScrollView's,
// a ListView, a GridView), each of them scrolls just far enough to show the item and its focus
// ring. Focus taken by a click is left alone, so the content never moves under the pointer.
// While the content is still growing under the item (a section unfolding), it follows along.
Item {
    id: root
    // Room kept around the item: its focus ring and a little air.
    property real margin: 12
    // The view that showed the item last, and the item: for a moment after the focus moved,
    // content that is still growing or moving under the item (a section unfolding above or
    // below it) is followed along.
    property Flickable growing: null
    property Item growingItem: null

    Timer {
        id: settle
        interval: 1000
        onTriggered: root.growing = null
    }

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.reveal(root.Window.window.activeFocusItem) }
    }
    Connections {
        target: root.growing
        function onContentHeightChanged() { root.follow() }
        function onContentWidthChanged() { root.follow() }
    }

    function follow() {
        const view = root.growing
        const item = root.growingItem
        if (view && item && item.activeFocus)
            show(view, item)
    }

    function reveal(item) {
        root.growing = null
        if (!item || item.focusReason === Qt.MouseFocusReason)
            return
        // Innermost view first, so an outer one scrolls to where the inner one left the item.
        for (let view = item.parent; view; view = view.parent) {
            if (view instanceof Flickable)
                show(view, item)
        }
    }

    function show(view, item) {
        if (root.growing !== view || root.growingItem !== item) {
            root.growingItem = item
            root.growing = view
            settle.restart()
        }
        const r = item.mapToItem(view, 0, 0, item.width, item.height)
        const y = offset(r.y, r.height, view.height)
        const x = offset(r.x, r.width, view.width)
        if (y === 0 && x === 0)
            return
        view.cancelFlick()
        const wantY = view.contentY + y
        const wantX = view.contentX + x
        if (y !== 0)
            view.contentY = clamp(wantY, view.originY - view.topMargin,
                                  view.originY + view.contentHeight + view.bottomMargin - view.height)
        if (x !== 0)
            view.contentX = clamp(wantX, view.originX - view.leftMargin,
                                  view.originX + view.contentWidth + view.rightMargin - view.width)
    }

    // How far to scroll so that [start, start + length] lies inside [0, extent] with the margin;
    // an item longer than the view shows its start.
    function offset(start, length, extent) {
        if (start < margin || length + 2 * margin > extent)
            return start - margin
        if (start + length > extent - margin)
            return start + length - (extent - margin)
        return 0
    }

    function clamp(value, low, high) {
        return Math.max(low, Math.min(value, Math.max(low, high)))
    }
}
