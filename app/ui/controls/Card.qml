import QtQuick
import Lumavesper.Ui

// The card look: content padded by `padding`, on a Theme.card rounded rectangle (radius 24)
// with a 1-point Theme.stroke border inside the same shape.
Rectangle {
    id: root
    default property alias content: holder.data
    property real padding: 18

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.implicitHeight + 2 * padding
    radius: 24
    color: Theme.card
    border.width: 1
    border.color: Theme.stroke

    Item {
        id: holder
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        height: implicitHeight
    }
}
