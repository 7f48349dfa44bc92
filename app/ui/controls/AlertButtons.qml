pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts
import QtQuick.Templates as T

// An alert's buttons, one per entry of its `buttons`, in order. Keyboard focus starts on the
// cancel button, else on the first, so Return never confirms a destructive action.
ColumnLayout {
    id: root
    required property var buttons
    required property bool hasCancel
    // The alert they belong to: its opening puts the focus here.
    required property T.Popup popup
    signal chosen(string text, string role)
    spacing: 8

    Repeater {
        model: root.buttons
        PushButton {
            id: choice
            required property var modelData
            required property int index
            objectName: "alertButton:" + modelData.text
            Layout.fillWidth: true
            implicitHeight: 36
            text: modelData.text
            font.pixelSize: 14
            font.weight: modelData.role === "default" ? Font.DemiBold : Font.Medium
            contentItem: Text {
                text: choice.text
                font: choice.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: choice.modelData.role === "destructive" ? Theme.red
                     : choice.modelData.role === "default" ? "black" : Theme.white
            }
            background: Rectangle {
                radius: 8
                color: choice.modelData.role === "default" ? Theme.violet : Theme.card
                opacity: choice.pressed ? 0.8 : 1
                border.width: 1
                border.color: Theme.stroke
                FocusRing { target: choice; radius: 10 }
            }
            Connections {
                target: root.popup
                function onOpened() {
                    if (choice.modelData.role === "cancel" || (!root.hasCancel && choice.index === 0))
                        choice.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            onClicked: root.chosen(modelData.text, modelData.role)
        }
    }
}
