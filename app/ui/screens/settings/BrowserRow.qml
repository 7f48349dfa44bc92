pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts

// One browser install in the Browsers section: icon, name and how it is installed, its state
// in its colour, what to do or why it cannot connect, and the row's own action (connect the
// Flatpak, or the permission command with a copy button).
ColumnLayout {
    id: row
    required property int index
    required property string name
    required property url icon
    required property string kind
    required property int connection
    required property string stateText
    required property string detail
    required property int action
    required property string command
    required property string key
    property bool copied: false
    signal connectRequested()
    signal copyRequested()

    objectName: "browserRow_" + key.replace(/ /g, "_")
    Layout.fillWidth: true
    Layout.leftMargin: 14
    Layout.rightMargin: 14
    Layout.topMargin: 12
    Layout.bottomMargin: 12
    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        visible: row.index > 0
        implicitHeight: 1
        color: Theme.stroke
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        // The whole row is read as one text; its buttons follow it.
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("%1, %2: %3. %4").arg(row.name).arg(row.kind).arg(row.stateText).arg(row.detail)

        Image {
            id: iconImage
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            source: row.icon
            sourceSize.width: 56
            sourceSize.height: 56
            fillMode: Image.PreserveAspectFit
            visible: status === Image.Ready
            asynchronous: true
        }
        Rectangle {
            // Where the desktop entry names no icon: the name's initial.
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            visible: iconImage.status !== Image.Ready
            radius: 8
            color: Theme.raised
            Text {
                anchors.centerIn: parent
                text: row.name.charAt(0)
                color: Theme.text
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: row.name
                color: Theme.white
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            CaptionText {
                Layout.fillWidth: true
                text: row.kind
            }
        }
        Text {
            objectName: "browserState"
            text: row.stateText
            color: row.connection === 0 ? Theme.teal : (row.connection === 1 ? Theme.violet : Theme.red)
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    // A ready row says all in its state; the others say what to do, or why not.
    DetailText {
        objectName: "browserDetail"
        visible: row.connection !== 0
        Layout.fillWidth: true
        Layout.leftMargin: 38
        text: row.detail
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    // Action.Connect
    GhostButton {
        objectName: "connectButton"
        Layout.leftMargin: 38
        visible: row.action === 2
        //: %1 is the browser's name
        text: qsTr("Connect %1").arg(row.name)
        implicitHeight: 40
        font.pixelSize: 14
        onClicked: row.connectRequested()
    }

    // Action.Copy: the command and its copy button.
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 38
        visible: row.action === 3
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: commandText.implicitHeight + 16
            radius: 8
            color: Theme.background
            border.width: 1
            border.color: Theme.stroke
            TextEdit {
                id: commandText
                objectName: "commandText"
                anchors.fill: parent
                anchors.margins: 8
                text: row.command
                readOnly: true
                selectByMouse: true
                activeFocusOnPress: false
                color: Theme.white
                font.family: Theme.monoFamily
                font.pixelSize: 12
                wrapMode: TextEdit.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        GhostButton {
            objectName: "copyButton"
            text: row.copied ? qsTr("Copied") : qsTr("Copy")
            Accessible.name: qsTr("Copy the command")
            implicitHeight: 40
            font.pixelSize: 14
            onClicked: row.copyRequested()
        }
    }
}
