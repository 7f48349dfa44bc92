import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts
import Lumavesper.Session

// One step of the setup checklist: a header button (badge, title, chevron) and, while open,
// its numbered instructions, its button and, until done, the note that it ticks itself.
ColumnLayout {
    id: root
    property int number: 1
    property string title
    property bool done: false
    property bool open: false
    // The step the card opens as it appears: its body is built with the card, so the first frame
    // lays it out as it always did. The others build theirs after that frame, or when opened.
    property bool openedFirst: false
    property var lines: []
    property string buttonText
    // A button under the first line (empty: none), and a link under the step's button.
    property string lineAction
    property string linkText
    signal toggled()
    signal action()
    signal lineActivated()
    signal linkActivated()
    spacing: 10

    PushButton {
        id: header
        objectName: "stepHeader" + root.number
        Layout.fillWidth: true
        Accessible.name: root.title
        // Qt 6.4 carries no expanded state to assistive tools: the description says it.
        Accessible.description: qsTr("%1, %2").arg(root.done ? qsTr("Done") : qsTr("Not done"))
                                              .arg(root.open ? qsTr("Expanded") : qsTr("Collapsed"))
        padding: 0
        onClicked: root.toggled()
        background: Item { FocusRing { target: header; radius: 10 } }
        contentItem: RowLayout {
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 14
                color: root.done ? Theme.teal : Theme.raised
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: root.done
                    name: "checkmark"
                    size: 14
                    weight: 3
                    color: Theme.white
                }
                Text {
                    anchors.centerIn: parent
                    visible: !root.done
                    text: root.number
                    color: Theme.text
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "stepTitle" + root.number
                Layout.fillWidth: true
                text: root.title
                color: root.done ? Theme.text : Theme.white
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                // The strike-through line in the muted colour, drawn over the text.
                Rectangle {
                    visible: root.done
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 1
                    width: parent.contentWidth
                    height: 1.5
                    color: Theme.muted
                }
            }
            SymbolIcon {
                name: "chevron.down"
                size: 14
                weight: 2.5
                color: Theme.muted
                rotation: root.open ? 180 : 0
                Behavior on rotation { SpringAnimation { spring: Theme.stepSpring; damping: Theme.stepDamping; epsilon: 0.1 } }
            }
        }
    }

    // The expanded body grows and shrinks with the step's spring, fading in while it moves down
    // from the top edge.
    Item {
        id: reveal
        Layout.fillWidth: true
        Layout.leftMargin: 40
        property real progress: root.open ? 1 : 0
        Behavior on progress { SpringAnimation { spring: Theme.stepSpring; damping: Theme.stepDamping; epsilon: 0.005 } }
        Layout.preferredHeight: Math.max(0, progress) * body.implicitHeight
        visible: progress > 0.005
        clip: true

        // Loaded by a type of another file, so unbound: Qt 6.4 refuses to instantiate a bound
        // component there.
        // qmllint disable unqualified
        AfterFirstFrame {
            id: body
            width: parent.width
            needed: root.open || root.openedFirst
            visible: root.open || reveal.visible
            opacity: Math.min(1, Math.max(0, reveal.progress))
            y: -12 * (1 - Math.min(1, Math.max(0, reveal.progress)))
            sourceComponent: ColumnLayout {
                objectName: "stepBody" + root.number
                spacing: 8
                Repeater {
                    model: root.lines
                    RowLayout {
                        id: line
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            Layout.alignment: Qt.AlignBaseline
                            text: (line.index + 1) + "."
                            color: Theme.muted
                            font.family: Theme.monoFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        LeadText {
                            objectName: "stepLine" + root.number + "_" + (line.index + 1)
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignBaseline
                            // The lines mark bold words as **words**, the only markup they use.
                            // As styled text they lay out without a text document, in the same
                            // glyphs, and any other markup character shows as written.
                            text: line.modelData.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                                                .replace(/>/g, "&gt;")
                                                .replace(/\*\*(.+?)\*\*/g, "<b>$1</b>")
                            textFormat: Text.StyledText
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: line.modelData.replace(/\*\*/g, "")
                        }
                        PlainButton {
                            objectName: "stepLineButton" + root.number
                            Layout.alignment: Qt.AlignBaseline
                            visible: line.index === 0 && root.lineAction.length > 0
                            text: root.lineAction
                            textColor: Theme.violet
                            font.weight: Font.DemiBold
                            // As tall as the line it ends.
                            topPadding: 0
                            bottomPadding: 0
                            onClicked: root.lineActivated()
                        }
                    }
                }
                GhostButton {
                    objectName: "stepButton" + root.number
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: root.buttonText
                    onClicked: root.action()
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: !root.done || root.linkText.length > 0
                    spacing: 10
                    CaptionText {
                        Layout.fillWidth: true
                        visible: !root.done
                        text: qsTr("This ticks itself once Lumavesper runs in %1.").arg(BrowserInfo.name)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        wrapMode: Text.Wrap
                    }
                    Item { Layout.fillWidth: true; visible: root.done }
                    PlainButton {
                        objectName: "stepLink" + root.number
                        visible: root.linkText.length > 0
                        text: root.linkText
                        font.pixelSize: 12
                        textColor: Theme.violet
                        topPadding: 0
                        bottomPadding: 0
                        onClicked: root.linkActivated()
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
