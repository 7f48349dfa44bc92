import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// One row of a form section, at least 50 points tall: a label with an optional value, or a
// button (link, action) over its whole width.
PushButton {
    id: row
    property string value
    property color textColor: Theme.white
    property bool separator: true
    property bool link: false
    property bool busy: false
    property bool interactive: true
    Layout.fillWidth: true
    implicitHeight: 50
    leftPadding: 14
    rightPadding: 14
    focusPolicy: interactive ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: interactive
    Accessible.role: link ? Accessible.Link : (interactive ? Accessible.Button : Accessible.StaticText)
    Accessible.description: value
    // Qt 6.4 reports every button as a button whatever its role says; a row that is only a
    // label and a value is read as those two texts instead.
    Accessible.ignored: !interactive

    contentItem: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
            // Sized by the label (the first child); an id here would defeat the style's deferral.
            implicitHeight: children[0].implicitHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.busy
                text: row.text
                // A row that is only a label and a value is read as those two texts; a button
                // row is read by its own name and description.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: row.interactive
                color: row.textColor
                opacity: row.enabled ? 1 : 0.5
                font.pixelSize: 14
            }
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.busy
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                color: Theme.text
            }
        }
        Text {
            objectName: "rowValue"
            visible: row.value.length > 0
            text: row.value
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: row.interactive
            color: Theme.muted
            font.pixelSize: 14
            elide: Text.ElideMiddle
            Layout.maximumWidth: row.width * 0.6
        }
        SymbolIcon {
            visible: row.link
            name: "arrow.up.right"
            size: 12
            weight: 2.5
            color: Theme.muted
        }
    }
    background: Rectangle {
        color: row.interactive && row.pressed ? Theme.raised : "transparent"
        radius: 10
        Rectangle {
            visible: row.separator
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Theme.stroke
        }
        FocusRing { target: row; anchors.margins: 1; radius: 10 }
    }
}
