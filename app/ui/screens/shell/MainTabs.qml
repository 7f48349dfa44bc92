import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The three tabs, opening on Home.
FocusScope {
    id: root
    required property Session session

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
                    Accessible.onPressAction: tab.choose(tab.visualFocus)
                    Keys.onReturnPressed: tab.choose(true)
                    Keys.onEnterPressed: tab.choose(true)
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
