pragma Singleton
import QtQuick
import QtQuick.Templates as T

// The sheets and dialogs open right now, the last opened last, so that one Ctrl+W shortcut can
// close the one in front (shortcuts declared inside popups compete with each other for it).
QtObject {
    property var stack: []

    function add(popup: T.Popup) {
        if (!contains(popup))
            stack = stack.concat([popup])
    }
    function remove(popup: T.Popup) {
        const kept = []
        for (let i = 0; i < stack.length; ++i) {
            if (stack[i] !== popup)
                kept.push(stack[i])
        }
        stack = kept
    }
    function contains(popup: T.Popup): bool {
        for (let i = 0; i < stack.length; ++i) {
            if (stack[i] === popup)
                return true
        }
        return false
    }
    // Closes the popup in front as Escape would (a popup that Escape leaves open stays open);
    // false when none is open.
    function closeTop(): bool {
        for (let i = stack.length - 1; i >= 0; --i) {
            const popup = stack[i]
            if (popup && popup.visible) {
                if (popup.closePolicy & T.Popup.CloseOnEscape) {
                    if (popup instanceof T.Dialog)
                        (popup as T.Dialog).reject()
                    else
                        popup.close()
                }
                return true
            }
        }
        return false
    }
}
