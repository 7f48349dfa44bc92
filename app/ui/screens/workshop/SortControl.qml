pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Lumavesper.Ui

// A segmented picker: one segment per option, the chosen one raised. Tab reaches each segment;
// Space, Return or the accessible press action chooses it; Left and Right move the choice.
Rectangle {
    id: root
    // [{label, value}] in display order.
    property var options: []
    property string value
    property string label
    signal chosen(string value)

    implicitHeight: 32
    radius: 9
    color: Theme.card
    border.width: 1
    border.color: Theme.stroke
    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    function choose(index) {
        if (index >= 0 && index < options.length && options[index].value !== value)
            chosen(options[index].value)
    }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2
        Repeater {
            model: root.options
            Button {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.value
                objectName: "sortSegment_" + modelData.value
                width: (segments.width - segments.spacing * (root.options.length - 1)) / root.options.length
                height: segments.height
                text: modelData.label
                checkable: false
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: root.choose(index)
                onClicked: root.choose(index)
                Keys.onLeftPressed: root.choose(index - 1)
                Keys.onRightPressed: root.choose(index + 1)
                contentItem: Text {
                    text: segment.text
                    font.family: Theme.systemFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: segment.selected ? Theme.white : Theme.muted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 7
                    color: segment.selected ? Theme.raised : "transparent"
                    border.width: segment.selected ? 1 : 0
                    border.color: Theme.stroke
                    FocusRing { target: segment; radius: 9 }
                }
            }
        }
    }
}
