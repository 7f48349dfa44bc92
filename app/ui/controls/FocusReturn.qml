import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back, once `popup` has closed, to the control that had it when the
// popup opened, with its focus ring again if it showed one then. Nothing happens when that
// control has gone, is hidden or disabled (the screen behind changed meanwhile).
QtObject {
    id: root
    required property T.Popup popup
    property Item control: null
    property bool ring: false

    // Controls show their ring for keyboard focus reasons; other items draw it on any focus.
    function showsRing(item) { return item !== null && item.visualFocus === true }
    function putRing(item) {
        if (item.focusReason !== undefined)
            item.focusReason = Qt.TabFocusReason
    }

    property Connections watch: Connections {
        target: root.popup
        function onAboutToShow() {
            const overlay = root.popup.parent
            const window = overlay ? overlay.Window.window : null
            root.control = window ? window.activeFocusItem : null
            root.ring = root.showsRing(root.control)
        }
        function onClosed() {
            const control = root.control
            root.control = null
            if (!control || !control.visible || !control.enabled)
                return
            control.forceActiveFocus(root.ring ? Qt.TabFocusReason : Qt.OtherFocusReason)
            // The popup may have handed the focus back already, without the ring.
            if (root.ring)
                root.putRing(control)
        }
    }
}
