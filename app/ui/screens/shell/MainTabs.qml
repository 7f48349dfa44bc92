pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The three tabs, opening on Home. Ctrl+PageDown and Ctrl+Tab go to the next tab, Ctrl+PageUp
// and Ctrl+Shift+Tab to the previous one, from anywhere but a sheet; Left and Right move along
// the tab bar with the focus.
FocusScope {
    id: root
    required property Session session
    readonly property alias currentIndex: bar.currentIndex

    // Chooses tab `index` (wrapping round); the tab takes the focus when `focusTab` is set or
    // when the focus would otherwise be left on the page that goes away.
    function showTab(index, focusTab) {
        const count = bar.count
        const target = ((index % count) + count) % count
        bar.setCurrentIndex(target)
        if (focusTab)
            (bar.itemAt(target) as Item).forceActiveFocus(Qt.TabFocusReason)
    }
    // Opens Settings from anywhere on the tabs (Ctrl+,): it lives on Home.
    function openSettings() {
        showTab(0, false)
        home.showSettings = true
    }

    Shortcut {
        sequences: ["Ctrl+,"]
        enabled: root.enabled
        onActivated: root.openSettings()
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: root.enabled
        onActivated: root.showTab(bar.currentIndex + 1, bar.activeFocus || !pages.activeFocus)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        enabled: root.enabled
        onActivated: root.showTab(bar.currentIndex - 1, bar.activeFocus || !pages.activeFocus)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "mainTabBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 4
            spacing: 2
            padding: 3
            background: Rectangle {
                radius: 10
                color: Theme.card
                border.width: 1
                border.color: Theme.stroke
            }
            Repeater {
                model: [
                    { label: qsTr("Home"), symbol: "house" },
                    { label: qsTr("Skins"), symbol: "paintpalette" },
                    { label: qsTr("Workshop"), symbol: "person.3" }
                ]
                TabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    objectName: "tab:" + modelData.label
                    text: modelData.label
                    Accessible.name: text
                    // Return, Enter and the accessibility bus's press action choose the tab, as
                    // Space and a click do. Chosen by keyboard, the tab keeps the focus that its
                    // page would otherwise take, so Tab goes on from the tab bar.
                    property bool keyboardPress: false
                    function choose(keepFocus) {
                        tab.TabBar.tabBar.setCurrentIndex(tab.index)
                        if (keepFocus)
                            tab.forceActiveFocus(Qt.TabFocusReason)
                    }
                    onPressed: keyboardPress = visualFocus
                    onClicked: if (keyboardPress) tab.forceActiveFocus(Qt.TabFocusReason)
                    // Pressed through the bus, the tab takes the focus as from the keyboard: the
                    // page's own first focus can be an item that the bus does not show.
                    Accessible.onPressAction: tab.choose(true)
                    Accessible.selectable: true
                    Accessible.selected: tab.checked
                    Keys.onReturnPressed: tab.choose(true)
                    Keys.onEnterPressed: tab.choose(true)
                    // Shift+Tab from the first tab goes to the shown page's last control, which
                    // a page whose focus chain is not its screen order names itself.
                    Keys.onBacktabPressed: event => {
                        const page = tab.index === 0 ? pages.children[bar.currentIndex] : null
                        const view = page ? (page instanceof Loader ? page.item : page) : null
                        if (view && typeof view.focusLast === "function") {
                            view.focusLast()
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }
                    Keys.onLeftPressed: root.showTab(tab.index - 1, true)
                    Keys.onRightPressed: root.showTab(tab.index + 1, true)
                    width: implicitWidth
                    implicitHeight: 32
                    leftPadding: 14
                    rightPadding: 14
                    focusPolicy: Qt.StrongFocus
                    contentItem: Row {
                        spacing: 7
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.modelData.symbol
                            size: 15
                            color: tab.checked ? Theme.white : Theme.muted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.text
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: tab.checked ? Theme.white : Theme.muted
                        }
                    }
                    background: Rectangle {
                        radius: 7
                        color: tab.checked ? Theme.raised : "transparent"
                        border.width: tab.checked ? 1 : 0
                        border.color: Theme.stroke
                        FocusRing { target: tab; radius: 9 }
                    }
                }
            }
        }

        // Home is built with the tabs; the other tabs on their first visit, by URL so their
        // files are read only then. A tab that is not shown is told so (`active`) and pauses
        // what it animates or plays.
        StackLayout {
            id: pages
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex

            HomeView {
                id: home
                session: root.session
                active: bar.currentIndex === 0
                focus: bar.currentIndex === 0
            }
            Loader {
                objectName: "skinsTab"
                readonly property bool shown: bar.currentIndex === 1
                focus: shown
                onShownChanged: if (shown && status === Loader.Null)
                                    setSource("../skins/SkinsView.qml", { session: root.session, active: Qt.binding(() => shown), focus: true })
            }
            Loader {
                objectName: "workshopTab"
                readonly property bool shown: bar.currentIndex === 2
                focus: shown
                onShownChanged: if (shown && status === Loader.Null)
                                    setSource("../workshop/WorkshopView.qml", { session: root.session, active: Qt.binding(() => shown), focus: true })
            }
        }
    }
}
