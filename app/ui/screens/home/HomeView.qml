import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The Home tab: header with the account button, the live hero, the setup checklist, two tip
// cards and the links. Ctrl+R and F5 refresh; Settings opens as a sheet.
FocusScope {
    id: root
    objectName: "homeView"
    required property Session session
    property bool active: true
    property bool showSettings: false
    // Settings opens at its Browsers section (from the setup step).
    property bool showBrowsers: false

    // Whether a card whose top is at `top` in the scrolled column shows in the view.
    function inView(top: real): bool {
        return top > 0 && top < flick.contentY + flick.height
    }

    HomeState {
        id: home
        objectName: "homeState"
        session: root.session
    }
    Component.onCompleted: home.appeared()

    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        enabled: root.active && !root.showSettings
        onActivated: home.refresh()
    }

    Flickable {
        id: flick
        objectName: "homeScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            x: Math.round((flick.width - width) / 2)
            width: Math.min(flick.width - 36, 640)
            spacing: 16

            // What does not move is drawn once into a layer of its own (the header and each card
            // below the hero): a tick of the hero's preview then redraws one texture per part
            // rather than every text, icon and border in it.
            RowLayout {
                layer.enabled: true
                Layout.fillWidth: true
                Layout.topMargin: 8
                Wordmark {
                    size: 17
                }
                Item { Layout.fillWidth: true }
                PushButton {
                    id: accountButton
                    objectName: "accountButton"
                    Accessible.name: qsTr("Account and settings")
                    padding: 2
                    contentItem: SymbolIcon {
                        name: "person.crop.circle"
                        size: 24
                        color: Theme.text
                        opacity: accountButton.pressed ? 0.7 : 1
                    }
                    background: Item { FocusRing { target: accountButton; radius: 16 } }
                    onClicked: root.showSettings = true
                }
            }

            Item {
                id: hero
                objectName: "hero"
                Layout.fillWidth: true
                Layout.preferredHeight: 230

                // The preview and its shade, each drawn in the card's rounded shape: a mask layer
                // would draw every frame of the preview twice.
                HeroPreview {
                    objectName: "heroPreview"
                    anchors.fill: parent
                    cornerRadius: 24
                    candles: true
                    sky: true
                    // Under the Settings sheet it holds a still frame: nothing animates unseen.
                    paused: root.showSettings
                }
                // The shade is clear over the upper half, so it starts one corner's height above
                // the middle, where it is still clear and its own upper corners never show: each
                // tick of the preview then blends only the half that the shade darkens.
                Rectangle {
                    id: shade
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height / 2 + radius
                    radius: 24
                    gradient: Gradient {
                        GradientStop { position: shade.radius / shade.height; color: "transparent" }
                        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.75) }
                    }
                }
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 18
                    spacing: 10
                    Text {
                        Layout.fillWidth: true
                        objectName: "heroTitle"
                        text: home.heroTitle
                        color: Theme.white
                        font.family: Theme.displayFamily
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    PushButton {
                        id: chartButton
                        objectName: "heroChartButton"
                        text: qsTr("Open TradingView")
                        // The screen's primary control takes the first focus.
                        focus: true
                        implicitHeight: 40
                        leftPadding: 16
                        rightPadding: 16
                        contentItem: Row {
                            spacing: 7
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "safari"
                                size: 16
                                weight: 2.5
                                color: "black"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chartButton.text
                                color: "black"
                                font.pixelSize: 15
                                font.weight: Font.Bold
                            }
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: Theme.white
                            opacity: chartButton.pressed ? 0.85 : 1
                            FocusRing { target: chartButton; radius: height / 2 + 3 }
                        }
                        onClicked: home.openChart()
                    }
                }
                // The 1-point outline inside the rounded shape, over everything.
                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.stroke
                }
            }

            SetupCard {
                layer.enabled: true
                Layout.fillWidth: true
                session: root.session
                onBrowsersRequested: {
                    root.showBrowsers = true
                    root.showSettings = true
                }
            }

            // The cards below the fold come after the first frame; on a window tall enough to
            // show them from the start they come with it.
            AfterFirstFrame {
                Layout.fillWidth: true
                needed: root.inView(y)
                sourceComponent: TipCard {
                    objectName: "browserTipCard"
                    layer.enabled: true
                    symbol: "cursorarrow.click.2"
                    symbolGradient: Theme.holo
                    title: qsTr("Everything happens in %1").arg(BrowserInfo.name)
                    body: qsTr("On a TradingView chart, click the Lumavesper button in %1: skins, the daily case, the Workshop and My media, right on the chart. Skins and Workshop here are previews; “Use on my chart” sends a pick to that tab.").arg(BrowserInfo.toolbar)
                }
            }

            AfterFirstFrame {
                Layout.fillWidth: true
                needed: root.inView(y)
                sourceComponent: TipCard {
                    objectName: "darkThemeTipCard"
                    layer.enabled: true
                    symbol: "moon.stars.fill"
                    symbolColor: Theme.violet
                    title: qsTr("Tip: use TradingView’s dark theme")
                    body: qsTr("Skins glow on a dark chart. In TradingView, open the menu (☰) and switch Theme to Dark.")
                }
            }

            AfterFirstFrame {
                Layout.fillWidth: true
                Layout.bottomMargin: 32
                needed: root.inView(y)
                sourceComponent: LinksCard {
                    objectName: "linksCard"
                    layer.enabled: true
                }
            }
        }
    }

    // Built after the first frame, or at once when asked for before it. Its content is loaded
    // elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
    // qmllint disable unqualified
    AfterFirstFrame {
        needed: root.showSettings
        sourceComponent: Sheet {
            id: settingsSheet
            objectName: "settingsSheet"
            title: qsTr("Settings")
            visible: root.showSettings
            onClosed: {
                root.showSettings = false
                root.showBrowsers = false
            }
            content: SettingsView {
                session: root.session
                showBrowsers: root.showBrowsers
                onDismiss: settingsSheet.close()
            }
        }
    }
    // qmllint enable unqualified
}
