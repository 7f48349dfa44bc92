pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lumavesper.Ui
import Lumavesper.Session
import Lumavesper.Skins
import Lumavesper.LiveSkin

// A skin's sheet: the skin playing live behind still, dimmed candles, its name and rarity, and
// the button that sends it to the chart ("Use on my chart", then "Show my chart"; the disabled
// "On your chart now" once the extension shows it).
FocusScope {
    id: root
    objectName: "skinDetail"
    focus: true

    required property Session session
    // The skin's catalog index.
    required property int skin
    property string browserName: BrowserInfo.name
    signal dismiss()

    SkinDetailState {
        id: detail
        objectName: "skinDetailState"
        session: root.session
        skin: root.skin
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        radius: 14
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetToolbar {
            Layout.fillWidth: true
            leadingText: qsTr("Close")
            onLeadingClicked: root.dismiss()
        }

        Item {
            objectName: "skinPreviewArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            LiveSkinView {
                objectName: "liveSkinView"
                anchors.fill: parent
                skinId: detail.skinId
                posterUrl: detail.posterUrl
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: 0.22
            }
            SkinPreview {
                anchors.fill: parent
                anchors.topMargin: 30
                anchors.bottomMargin: 30
                candles: true
                sky: false
                paused: false
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 600
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 20
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "skinDetailName"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBaseline
                    text: detail.name
                    color: Theme.white
                    font.family: Theme.displayFamily
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.alignment: Qt.AlignBaseline
                    text: detail.rarity.toUpperCase()
                    Accessible.role: Accessible.StaticText
                    Accessible.name: detail.rarity
                    color: detail.rarityColor
                    font.family: Theme.systemFamily
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    font.letterSpacing: 1.2
                }
            }

            RowLayout {
                objectName: "sentLabel"
                Layout.fillWidth: true
                visible: detail.sentLabelShown
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    name: "checkmark.circle.fill"
                    size: 16
                    color: Theme.teal
                }
                Text {
                    objectName: "sentLabelText"
                    Layout.fillWidth: true
                    text: qsTr("Sent to %1. It goes on your chart the moment TradingView is in front.").arg(root.browserName)
                    // Said by screen readers as it appears.
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                    color: Theme.teal
                    font.family: Theme.systemFamily
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
            }

            HoloButton {
                objectName: "useOnChartButton"
                Layout.fillWidth: true
                visible: detail.action !== SkinDetailState.OnChartNow
                focus: visible
                text: detail.action === SkinDetailState.ShowChart ? qsTr("Show my chart") : qsTr("Use on my chart")
                onClicked: detail.use()
            }
            GhostButton {
                objectName: "onChartNowButton"
                Layout.fillWidth: true
                visible: detail.action === SkinDetailState.OnChartNow
                enabled: false
                text: qsTr("On your chart now")
            }
        }
    }
}
