pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts

// The list of the app's keyboard shortcuts, as a modal dialog with one Close button (which has
// the focus, so Return, Escape and Ctrl+W all close it).
Dialog {
    id: dialog
    objectName: "shortcutsDialog"
    title: qsTr("Keyboard shortcuts")

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent.width - 48, 420)
    padding: 22
    header: null
    footer: null

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    FocusReturn { popup: dialog }

    onAboutToShow: OpenPopups.add(dialog)
    onAboutToHide: OpenPopups.remove(dialog)

    // Key names as printed on keyboards; each row is read as "what: keys".
    readonly property var rows: [
        { keys: "Ctrl+Tab, Ctrl+Page Down", what: qsTr("Next tab") },
        { keys: "Ctrl+Shift+Tab, Ctrl+Page Up", what: qsTr("Previous tab") },
        { keys: "F5, Ctrl+R", what: qsTr("Refresh Home or the Workshop") },
        { keys: "Ctrl+,", what: qsTr("Open Settings") },
        { keys: "Escape", what: qsTr("Close a sheet or an alert") },
        { keys: "Ctrl+W", what: qsTr("Close the sheet, or the window") },
        { keys: "F1, Ctrl+?", what: qsTr("Show keyboard shortcuts") },
        { keys: "Ctrl+Q", what: qsTr("Quit Lumavesper") }
    ]

    background: Rectangle {
        color: Theme.raised
        radius: 14
        border.width: 1
        border.color: Theme.stroke
    }

    // Declared here rather than inside contentItem: an id there would make the style's
    // deferred assignment immediate.
    readonly property ColumnLayout list: ColumnLayout {
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: dialog.title
            color: Theme.white
            font.pixelSize: 16
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: dialog.rows
            RowLayout {
                id: row
                required property var modelData
                Layout.fillWidth: true
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("%1: %2").arg(modelData.what).arg(modelData.keys)
                DetailText {
                    Layout.fillWidth: true
                    text: row.modelData.what
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
                Text {
                    text: row.modelData.keys
                    color: Theme.white
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignRight
                    Accessible.ignored: true
                }
            }
        }
        PushButton {
            id: close
            objectName: "shortcutsCloseButton"
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 36
            text: qsTr("Close")
            font.pixelSize: 14
            font.weight: Font.DemiBold
            contentItem: Text {
                text: close.text
                font: close.font
                color: "black"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 8
                color: Theme.violet
                opacity: close.pressed ? 0.8 : 1
                FocusRing { target: close; radius: 10 }
            }
            onClicked: dialog.close()
        }
    }
    contentItem: list
    onOpened: close.forceActiveFocus(Qt.TabFocusReason)
}
