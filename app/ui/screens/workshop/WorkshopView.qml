import QtQuick
import QtQuick.Controls.Basic
import Lumavesper.Ui
import Lumavesper.Session

// The Workshop tab: the header, the sort control, the tile grid (or six placeholders while the
// first load runs, or the error block) and the submission link. The refresh button, Ctrl+R and
// F5 reload; a tile opens the detail sheet.
FocusScope {
    id: root
    objectName: "workshopView"
    required property Session session
    // False while another tab is shown.
    property bool active: true
    readonly property alias workshopState: workshop
    readonly property alias detailSheet: sheet

    WorkshopState {
        id: workshop
        objectName: "workshopState"
        session: root.session
    }
    Component.onCompleted: workshop.reload()
    // The placeholders go from the header as the first tiles come: the header shrinks, and the
    // view would be left scrolled past its top (the heading out of sight) when nothing else
    // scrolled it back. Only the placeholders were shown, so nothing the user scrolled to is lost.
    property int shownBody: WorkshopState.Placeholders
    Connections {
        target: workshop
        function onBodyChanged() {
            if (root.shownBody === WorkshopState.Placeholders)
                toTop.restart()
            root.shownBody = workshop.body
        }
    }
    // Once the header has its new height. The keyboard may have gone into the tiles or to the
    // link meanwhile (a loaded machine runs this late): the view then stays on the focus.
    Timer {
        id: toTop
        interval: 0
        onTriggered: {
            const focused = root.Window.activeFocusItem
            if (focused && grid.footerItem && root.within(focused, grid.footerItem))
                grid.positionViewAtEnd()
            else if (focused && grid.currentItem && root.within(focused, grid.currentItem))
                grid.positionViewAtIndex(grid.currentIndex, GridView.Contain)
            else
                grid.positionViewAtBeginning()
        }
    }

    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        enabled: root.active && !sheet.visible
        onActivated: workshop.reload()
    }

    // The column is at most 900 wide; as many 160–280 columns as fit, 12 apart.
    readonly property real columnWidth: Math.max(0, Math.min(width - 36, 900))
    readonly property int cols: Math.max(1, Math.floor((columnWidth + 12) / (160 + 12)))
    readonly property real tileWidth: Math.floor(Math.min(280, (columnWidth - 12 * (cols - 1)) / cols))
    readonly property real gridWidth: cols * tileWidth + 12 * (cols - 1)
    readonly property real tileHeight: Math.round(tileWidth / 1.6) + 53

    // The skin whose sheet is shown, and what the sheet starts from.
    property var openItem: null
    property bool openLiked: false
    property int openLikes: 0

    function focusTile(row, reason) {
        if (row < 0 || row >= grid.count)
            return
        grid.positionViewAtIndex(row, GridView.Contain)
        const cell = grid.itemAtIndex(row) as Item
        if (cell && cell.children.length > 0)
            cell.children[0].forceActiveFocus(reason === undefined ? Qt.BacktabFocusReason : reason)
    }

    // Whether item lies inside `scope` (Qt 6.4's items have no isAncestorOf for QML).
    function within(item, scope) {
        for (let i = item; i; i = i.parent) {
            if (i === scope)
                return true
        }
        return false
    }
    function holds(item) { return within(item, root) }

    // Tab order follows the screen, not the focus chain, in which the grid's tiles sit in the
    // order it made them: the header's controls, the tiles by index, the submission link. These
    // move the focus out of the screen, forwards or backwards, as the end of any screen does.
    function leave(from, forward) {
        let next = from
        for (let i = 0; i < 1000 && next && root.holds(next); ++i)
            next = next.nextItemInFocusChain(forward)
        if (next && next !== from)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    function focusLink(reason) {
        if (!grid.footerItem || !(grid.footerItem as Item).visible)
            return false
        grid.positionViewAtEnd();
        (grid.footerItem as Item).focusLink(reason)
        return true
    }
    // Shift+Tab from the tab bar arrives here: the screen's last control.
    function focusLast() {
        if (root.focusLink(Qt.BacktabFocusReason))
            return
        if (grid.count > 0)
            root.focusTile(grid.count - 1)
        else if (grid.headerItem)
            root.focusHeaderEnd(grid.headerItem)
    }
    // The header's own last control (the header is an unbound component's item).
    function focusHeaderEnd(header) { header.focusLastControl() }
    // Leaving the header forwards: the first tile, else the link.
    function afterHeader(from) {
        if (grid.count > 0)
            root.focusTile(0, Qt.TabFocusReason)
        else if (!root.focusLink(Qt.TabFocusReason))
            root.leave(from, true)
    }

    // The focus in the header (sort, refresh, reload error): tiles made by a reload then leave
    // it there instead of taking it for the grid's current tile.
    property bool focusInHeader: false
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const focused = root.Window.activeFocusItem
            let inHeader = false
            for (let i = focused; i && grid.headerItem; i = i.parent) {
                if (i === grid.headerItem) {
                    inHeader = true
                    break
                }
            }
            root.focusInHeader = inHeader
            // The screen itself holds nothing to read: its first control takes the focus, the
            // chosen sort segment (no ring, as for a click).
            if (focused === root && grid.headerItem)
                (grid.headerItem as Column).focusSort()
        }
    }

    function openSkin(row) {
        root.openItem = workshop.feed.skinValue(row)
        root.openLiked = workshop.feed.isLiked(root.openItem.id)
        root.openLikes = root.openItem.likes
        sheet.open()
    }

    // qmllint disable unqualified
    component Placeholder: Rectangle {
        width: root.tileWidth
        height: Math.round(root.tileWidth / 1.6)
        radius: 16
        color: Theme.card
    }
    // qmllint enable unqualified

    // No background of its own: the window's colour is the same, drawn once per frame.
    GridView {
        id: grid
        objectName: "workshopGrid"
        anchors.fill: parent
        leftMargin: Math.round((width - root.gridWidth) / 2)
        // Exactly `cols` cells fit between the margins.
        rightMargin: width - leftMargin - root.cols * cellWidth - 0.5
        cellWidth: root.tileWidth + 12
        cellHeight: root.tileHeight + 12
        model: workshop.feed
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        activeFocusOnTab: false
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Workshop")
        // Qt 6.4 has no busy state for assistive tools: the grid says it in words instead.
        Accessible.description: workshop.loading ? qsTr("Loading") : ""
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // Qt 6.4 cannot build a bound header, so the view's components are unbound and reach
        // the screen's ids directly.
        // qmllint disable unqualified
        header: Column {
            id: header
            // From the column's leading edge, which lies left of the grid's first cell.
            readonly property real inset: Math.round((root.columnWidth - root.gridWidth) / 2)
            x: -inset
            width: root.columnWidth
            topPadding: 12
            function focusSort() { sortControl.focusChosen() }
            // The header's last control that Tab reaches.
            function focusLastControl() {
                let last = null
                let i = sortControl.nextItemInFocusChain(true)
                for (let n = 0; n < 100 && i && root.within(i, header); ++n) {
                    last = i
                    i = i.nextItemInFocusChain(true)
                }
                if (last)
                    last.forceActiveFocus(Qt.BacktabFocusReason)
                else
                    sortControl.focusChosen()
            }
            // Tab from the header's last control goes on to the tiles, Shift+Tab from its first
            // out of the screen; the tiles' order in the focus chain is not theirs on screen.
            Keys.onTabPressed: event => {
                const from = root.Window.activeFocusItem
                const next = from ? from.nextItemInFocusChain(true) : null
                if (from && next && !root.within(next, header)) {
                    root.afterHeader(from)
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            Keys.onBacktabPressed: event => {
                const from = root.Window.activeFocusItem
                const prev = from ? from.nextItemInFocusChain(false) : null
                if (from && prev && !root.within(prev, header)) {
                    root.leave(from, false)
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            bottomPadding: 16
            spacing: 16

            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: qsTr("Workshop")
                    color: Theme.white
                    font.family: Theme.displayFamily
                    font.pixelSize: 30
                    font.weight: Font.Black
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                BodyText {
                    width: parent.width
                    text: qsTr("Loops made and uploaded by users, reviewed by us before they go live. Lumavesper doesn’t own them.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                }
            }

            Row {
                width: parent.width
                spacing: 10
                SortControl {
                    id: sortControl
                    objectName: "sortControl"
                    width: Math.min(320, parent.width - refreshButton.width - busy.width - 2 * parent.spacing)
                    label: qsTr("Sort")
                    options: [
                        { label: qsTr("Most liked"), value: "top" },
                        { label: qsTr("Newest"), value: "new" }
                    ]
                    value: workshop.sort
                    onChosen: value => workshop.sort = value
                }
                PushButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 32
                    implicitHeight: 32
                    padding: 0
                    Accessible.name: qsTr("Refresh")
                    Accessible.description: qsTr("Ctrl+R")
                    onClicked: workshop.reload()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "arrow.clockwise"
                            size: 16
                            weight: 2.5
                            color: Theme.text
                            opacity: refreshButton.pressed ? 0.7 : 1
                        }
                    }
                    background: Rectangle {
                        radius: 9
                        color: Theme.card
                        border.width: 1
                        border.color: Theme.stroke
                        FocusRing { target: refreshButton; radius: 11 }
                    }
                }
                // A reload over tiles already shown (a sort change, a refresh): they stay while
                // this turns.
                Spinner {
                    id: busy
                    objectName: "reloadSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: workshop.loading && workshop.body === WorkshopState.Grid
                    running: visible
                    color: Theme.text
                }
            }

            // A reload that failed while tiles are shown: the tiles stay, and so does the way
            // to try again.
            Row {
                objectName: "reloadError"
                visible: workshop.hasError && workshop.body === WorkshopState.Grid && !workshop.loading
                width: parent.width
                spacing: 10
                DetailText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - retry.width - parent.spacing)
                    text: workshop.error
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                PlainButton {
                    id: retry
                    objectName: "reloadTryAgainButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Try again")
                    textColor: Theme.violet
                    font.pixelSize: 13
                    onClicked: workshop.reload()
                }
            }

            Column {
                objectName: "errorBlock"
                visible: workshop.body === WorkshopState.Error
                width: parent.width
                topPadding: 40
                bottomPadding: 40
                spacing: 12
                BodyText {
                    objectName: "errorText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, parent.width)
                    text: workshop.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                GhostButton {
                    objectName: "tryAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(200, parent.width)
                    text: qsTr("Try again")
                    onClicked: workshop.reload()
                }
            }

            Grid {
                objectName: "placeholders"
                visible: workshop.body === WorkshopState.Placeholders
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Loading")
                x: header.inset
                columns: root.cols
                spacing: 12
                Placeholder {}
                Placeholder {}
                Placeholder {}
                Placeholder {}
                Placeholder {}
                Placeholder {}
            }
        }

        delegate: Item {
            id: cell
            required property int index
            required property string title
            required property string creator
            required property int likes
            required property bool liked
            required property string quality
            required property url posterUrl
            required property bool onChart
            required property string accessibleName
            width: grid.cellWidth
            height: grid.cellHeight
            WorkshopCard {
                id: tile
                objectName: "workshopCard_" + cell.index
                width: root.tileWidth
                height: root.tileHeight
                focus: cell.GridView.isCurrentItem && !root.focusInHeader
                title: cell.title
                creator: cell.creator
                likes: cell.likes
                liked: cell.liked
                quality: cell.quality
                posterUrl: cell.posterUrl
                showsOnChart: cell.onChart
                accessibleName: cell.accessibleName
                onActivated: root.openSkin(cell.index)
                Keys.onTabPressed: event => {
                    if (cell.index < grid.count - 1)
                        root.focusTile(cell.index + 1, Qt.TabFocusReason)
                    else if (!root.focusLink(Qt.TabFocusReason))
                        root.leave(tile, true)
                    event.accepted = true
                }
                Keys.onBacktabPressed: event => {
                    if (cell.index > 0)
                        root.focusTile(cell.index - 1, Qt.BacktabFocusReason)
                    else if (grid.headerItem)
                        (grid.headerItem as Column).focusLastControl()
                    event.accepted = true
                }
                onActiveFocusChanged: if (activeFocus) grid.currentIndex = cell.index
            }
        }

        footer: Item {
            readonly property real inset: Math.round((root.columnWidth - root.gridWidth) / 2)
            x: -inset
            width: root.columnWidth
            height: link.implicitHeight + 8 + 4 + 12
            function focusLink(reason) { link.forceActiveFocus(reason) }
            LinkText {
                id: link
                objectName: "submitLink"
                // The footer sits before the lazily made tiles in the focus chain: with tiles,
                // the last tile hands Tab on to the link, and the link to the first control
                // outside this screen (the tab bar), as the end of any screen does.
                activeFocusOnTab: grid.count === 0
                Keys.onTabPressed: event => {
                    root.leave(link, true)
                    event.accepted = true
                }
                Keys.onBacktabPressed: event => {
                    if (grid.count > 0)
                        root.focusTile(grid.count - 1)
                    else if (grid.headerItem)
                        (grid.headerItem as Column).focusLastControl()
                    event.accepted = true
                }
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                text: workshop.submissionText
                url: workshop.submissionUrl
                font.family: Theme.systemFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }

    // qmllint enable unqualified

    WorkshopSheet {
        id: sheet
        session: root.session
        item: root.openItem
        initialLiked: root.openLiked
        initialLikes: root.openLikes
        onLike: (id, liked, likes) => workshop.recordLike(id, liked, likes)
    }
}
