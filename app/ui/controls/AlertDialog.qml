pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts

// An application-modal alert: title, message and its buttons, the default one first. Escape
// chooses the cancel button, or the only button of a one-button alert. `buttons` holds objects
// { text, role } with role "default", "destructive" or "cancel". Closing gives the focus back
// to the control that had it.
Dialog {
    id: dialog
    property string message
    property var buttons: [{ text: qsTr("OK"), role: "default" }]
    signal chosen(string text, string role)

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: escapeButton ? Popup.CloseOnEscape : Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent.width - 48, 380)
    padding: 22
    topPadding: 22
    readonly property bool hasCancel: buttons.some(b => b.role === "cancel")
    readonly property var escapeButton: hasCancel ? buttons.find(b => b.role === "cancel")
                                                  : (buttons.length === 1 ? buttons[0] : null)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    onRejected: if (escapeButton) chosen(escapeButton.text, escapeButton.role)
    // Ctrl+W as Escape.
    onAboutToShow: OpenPopups.add(dialog)
    onAboutToHide: OpenPopups.remove(dialog)
    FocusReturn { popup: dialog }

    background: Rectangle {
        color: Theme.raised
        radius: 14
        border.width: 1
        border.color: Theme.stroke
    }
    header: null
    footer: null

    contentItem: ColumnLayout {
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: dialog.title
            color: Theme.white
            font.pixelSize: 16
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        DetailText {
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AlertButtons {
            Layout.fillWidth: true
            Layout.topMargin: 8
            buttons: dialog.buttons
            hasCancel: dialog.hasCancel
            popup: dialog
            onChosen: (text, role) => {
                dialog.close()
                dialog.chosen(text, role)
            }
        }
    }
}
