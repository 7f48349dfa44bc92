pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lumavesper.Ui
import Lumavesper.Session

// Points to the extension's own-media feature: "Open My media" opens its page in the
// browser; "How it works" gives way, once, to the three steps.
Card {
    id: root
    objectName: "myMediaCard"

    // The browser as the texts name it ("Firefox", "your browser") and its toolbar
    // ("Firefox’s toolbar", "the browser’s toolbar").
    property string browserName: BrowserInfo.name
    property string browserToolbar: BrowserInfo.toolbar
    property bool how: false

    readonly property var mediaSteps: [
        qsTr("Click **Open My media** above. (Or: on a TradingView chart, click **Lumavesper** in %1, then **My media**.)").arg(root.browserToolbar),
        qsTr("Click **Add** and pick videos, GIFs or images from your computer."),
        qsTr("Click one to put it behind your candles. They stay in %1 on this computer.").arg(root.browserName)
    ]

    padding: 18

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            SymbolIcon {
                name: "photo.on.rectangle.angled"
                size: 20
                gradient: Theme.holo
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Your own videos & photos")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    color: Theme.white
                    font.family: Theme.systemFamily
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                SecondaryText {
                    Layout.fillWidth: true
                    text: qsTr("Put any clip, GIF or picture behind your candles.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                }
            }
        }

        HoloButton {
            objectName: "openMyMediaButton"
            Layout.fillWidth: true
            text: qsTr("Open My media")
            onClicked: Safari.openInSafari(Safari.mediaPageURL)
        }

        GhostButton {
            objectName: "howItWorksButton"
            Layout.fillWidth: true
            visible: !root.how
            text: qsTr("How it works")
            // The first step takes the focus from the button it replaces, so the keyboard
            // goes on from there and a screen reader reads the steps.
            onClicked: {
                root.how = true;
                // Its line of text, after its number (Qt 6.4 cannot cast to an inline component).
                (stepLines.itemAt(0) as RowLayout).children[1].forceActiveFocus(Qt.TabFocusReason)
            }
        }

        ColumnLayout {
            id: steps
            objectName: "mediaSteps"
            Layout.fillWidth: true
            visible: root.how
            spacing: 6

            opacity: root.how ? 1 : 0
            Behavior on opacity { SpringAnimation { spring: Theme.stepSpring; damping: Theme.stepDamping; epsilon: 0.005 } }

            Repeater {
                id: stepLines
                model: root.mediaSteps
                MediaStep {}
            }
        }
    }

    // One numbered step; its text is read without the Markdown marks, after its number.
    component MediaStep: RowLayout {
        id: step
        required property string modelData
        required property int index
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignBaseline
            text: qsTr("%1.").arg(step.index + 1)
            color: Theme.muted
            font.family: Theme.monoFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        BodyText {
            id: line
            Layout.alignment: Qt.AlignBaseline
            Layout.fillWidth: true
            text: step.modelData
            textFormat: Text.MarkdownText
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("%1.").arg(step.index + 1) + " " + step.modelData.replace(/\*\*/g, "")
            Accessible.focusable: true
            FocusRing { target: null; visible: line.activeFocus; radius: 4 }
        }
    }
}
