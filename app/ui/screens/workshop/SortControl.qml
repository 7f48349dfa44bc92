pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui

// A segmented picker: one segment per option, the chosen one raised. Tab reaches each segment;
// Space, Return, Enter or the accessible press action chooses it; Left and Right move the choice
// and the focus with it. The chosen segment is "selected" on the accessibility bus.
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
    // The chosen segment takes the focus, without a ring (as from a click).
    function focusChosen() {
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === value)
                (repeater.itemAt(i) as Item).forceActiveFocus(Qt.OtherFocusReason)
        }
    }
    // By arrow key: the focus goes along to the chosen segment, ring and all.
    function step(index) {
        if (index < 0 || index >= options.length)
            return
        choose(index);
        (repeater.itemAt(index) as Item).forceActiveFocus(Qt.TabFocusReason)
    }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2
        Repeater {
            id: repeater
            model: root.options
            PushButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.value
                objectName: "sortSegment_" + modelData.value
                width: (segments.width - segments.spacing * (root.options.length - 1)) / root.options.length
                height: segments.height
                text: modelData.label
                checkable: false
                Accessible.role: Accessible.PageTab
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: root.choose(index)
                Keys.onLeftPressed: root.step(index - 1)
                Keys.onRightPressed: root.step(index + 1)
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
