import QtQuick
import QtQuick.Controls.Basic
import Lumavesper.Ui

// The base of every push button of the app: a Tab stop that, besides Space, answers Return,
// Enter and the accessibility bus's press action (Qt 6.4's buttons ignore the latter), each as
// one click.
Button {
    id: control
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // Qt 6.4 tells assistive tools every button is enabled: a disabled one says it in words.
    Accessible.description: enabled ? "" : qsTr("Unavailable")
    Accessible.onPressAction: control.activate()
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) control.activate() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) control.activate() }

    // What a click does, for the keyboard and assistive tools; nothing while disabled.
    function activate() {
        if (!enabled)
            return
        if (checkable)
            toggle()
        clicked()
    }
}
