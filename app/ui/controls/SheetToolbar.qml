import QtQuick
import Lumavesper.Ui

// A sheet's title bar: an optional button at the leading end (cancellation) or the trailing
// end (confirmation) and an optional title in the middle. The confirmation button takes the
// sheet's first focus, so Return presses it.
Item {
    id: bar
    property string title
    property string leadingText
    property string trailingText
    signal leadingClicked()
    signal trailingClicked()
    implicitHeight: 52

    CardTitle {
        anchors.centerIn: parent
        text: bar.title
        visible: text.length > 0
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    ToolbarButton {
        objectName: "sheetLeadingButton"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.leadingText.length > 0
        text: bar.leadingText
        onClicked: bar.leadingClicked()
    }
    ToolbarButton {
        objectName: "sheetTrailingButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.trailingText.length > 0
        text: bar.trailingText
        emphasized: true
        focus: bar.trailingText.length > 0
        Accessible.defaultButton: true
        onClicked: bar.trailingClicked()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.stroke
    }
}
