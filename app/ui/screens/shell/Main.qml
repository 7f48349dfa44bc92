import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import Lumavesper.Session

// The app's window: always dark, tinted violet, 480 × 640 at least and 560 × 760 when it
// opens. It shows RootView and hosts the modal help alert of the Safari functions.
ApplicationWindow {
    id: window
    required property Session session

    width: 560
    height: 760
    minimumWidth: 480
    minimumHeight: 640
    visible: true
    title: qsTr("Lumavesper")
    color: Theme.background
    font.family: Theme.systemFamily

    palette.window: Theme.background
    palette.windowText: Theme.white
    palette.base: Theme.raised
    palette.alternateBase: Theme.card
    palette.text: Theme.white
    palette.button: Theme.raised
    palette.buttonText: Theme.white
    palette.brightText: Theme.white
    palette.highlight: Theme.violet
    palette.highlightedText: "black"
    palette.link: Theme.violet
    palette.mid: Theme.stroke
    palette.dark: Theme.card
    palette.light: Theme.raised
    palette.placeholderText: Theme.muted
    palette.toolTipBase: Theme.raised
    palette.toolTipText: Theme.white

    ShellState {
        id: shell
        session: window.session
    }

    // While a sheet or an alert is open, what lies under it is off the accessibility bus (the
    // dialog already keeps Tab inside itself). Uncovered, the shield is transparent to the bus.
    ModalShield {
        objectName: "modalShield"
        anchors.fill: parent
        covered: OpenPopups.stack.length > 0
        Accessible.ignored: !covered
        RootView {
            anchors.fill: parent
            session: window.session
            signedIn: shell.signedIn
        }
    }

    // Scrolls every screen and sheet of the window to show the focused control.
    FocusFollower {}

    // Ctrl+Q from anywhere, a sheet or an alert included.
    Shortcut {
        sequences: ["Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }
    // Ctrl+W closes the sheet or dialog in front, else the window.
    Shortcut {
        sequences: ["Ctrl+W"]
        context: Qt.ApplicationShortcut
        onActivated: if (!OpenPopups.closeTop()) window.close()
    }
    Shortcut {
        sequences: ["F1", "Ctrl+?"]
        context: Qt.ApplicationShortcut
        onActivated: {
            shortcuts.active = true;
            (shortcuts.item as ShortcutsDialog).open()
        }
    }
    Loader {
        id: shortcuts
        active: false
        sourceComponent: ShortcutsDialog {}
    }

    // Made on the first request, so start-up does not build a dialog nobody sees yet.
    Loader {
        id: helpAlert
        active: false
        sourceComponent: AlertDialog {
            objectName: "helpAlert"
            buttons: [{ text: qsTr("OK"), role: "default" }]
            onClosed: Safari.alertClosed()
        }
    }

    Connections {
        target: Safari
        function onAlertRequested(title, body) {
            helpAlert.active = true
            helpAlert.item.title = title
            helpAlert.item.message = body
            helpAlert.item.open()
        }
    }

    // A change to the shared record that could not be saved, even after retrying, is said
    // rather than lost. A background account refresh is tried again on the next activation.
    Loader {
        id: writeAlert
        // The alert is about a locked keyring: its default button unlocks it.
        property bool offersUnlock: false
        active: false
        sourceComponent: AlertDialog {
            objectName: "writeFailedAlert"
            buttons: [{ text: qsTr("OK"), role: "default" }]
            onChosen: (text, role) => {
                if (writeAlert.offersUnlock && role === "default")
                    window.session.unlockStore()
            }
        }
    }

    Connections {
        target: window.session
        function onRecordWriteFailed(operation) {
            let title = ""
            if (operation === Session.SignOut)
                title = qsTr("Sign-out didn’t finish. Try again.")
            else if (operation === Session.SendPick)
                title = qsTr("The skin wasn’t sent. Try again.")
            else
                return
            writeAlert.active = true
            const alert = writeAlert.item as AlertDialog
            alert.title = title
            // A locked keyring is the user's to open, not another program's fault.
            writeAlert.offersUnlock = window.session.storeLocked
            if (writeAlert.offersUnlock) {
                alert.message = qsTr("Your keyring is locked. Unlock it, then try again.")
                alert.buttons = [{ text: qsTr("Unlock"), role: "default" }, { text: qsTr("Cancel"), role: "cancel" }]
            } else {
                alert.message = qsTr("Lumavesper couldn’t save it to your keyring, which another program is holding.")
                alert.buttons = [{ text: qsTr("OK"), role: "default" }]
            }
            alert.open()
        }
    }

    Component.onCompleted: {
        Safari.presentAlerts()
        shell.contentAppeared(window)
    }
}
