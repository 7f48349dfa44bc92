import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The account and settings sheet: the e-mail, help links, sign out and delete account.
FocusScope {
    id: root
    objectName: "settingsView"
    required property Session session
    signal dismiss()
    readonly property alias settingsState: settings
    // Opened from Home's setup step: the Browsers section comes into view with the focus.
    property bool showBrowsers: false
    // The sheet is as tall as this, up to the window.
    implicitHeight: toolbar.implicitHeight + column.implicitHeight

    SettingsState {
        id: settings
        objectName: "settingsState"
        session: root.session
        onDismissRequested: root.dismiss()
    }

    SheetToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("Settings")
        trailingText: qsTr("Done")
        onTrailingClicked: root.dismiss()
    }

    ScrollView {
        id: scroll
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            x: 20
            width: scroll.availableWidth - 40
            spacing: 22

            Item { Layout.preferredHeight: 0 }

            FormSection {
                Layout.fillWidth: true
                title: qsTr("Account")
                FormRow {
                    objectName: "emailRow"
                    text: qsTr("Email")
                    value: settings.email
                    separator: false
                    interactive: false
                }
            }

            BrowsersSection {
                id: browsersSection
                Layout.fillWidth: true
                session: root.session
            }

            FormSection {
                Layout.fillWidth: true
                title: qsTr("Help")
                Repeater {
                    model: [
                        { text: qsTr("Guides"), path: "/guides" },
                        { text: qsTr("Discord (help & community)"), path: "/discord" },
                        { text: qsTr("Terms of Use"), path: "/terms" },
                        { text: qsTr("Privacy Policy"), path: "/privacy" }
                    ]
                    FormRow {
                        required property var modelData
                        required property int index
                        text: modelData.text
                        link: true
                        separator: index > 0
                        onClicked: Qt.openUrlExternally(AppInfo.serviceUrl(modelData.path))
                    }
                }
                FormRow {
                    objectName: "shortcutsRow"
                    text: qsTr("Keyboard shortcuts")
                    value: "F1"
                    onClicked: shortcutsDialog.open()
                }
            }

            FormSection {
                Layout.fillWidth: true
                footer: settings.footer
                FormRow {
                    objectName: "signOutRow"
                    text: qsTr("Sign out")
                    separator: false
                    onClicked: signOutDialog.open()
                }
                FormRow {
                    objectName: "deleteRow"
                    text: qsTr("Delete account")
                    Accessible.name: qsTr("Delete account")
                    textColor: Theme.red
                    busy: settings.deleting
                    enabled: !settings.deleting
                    onClicked: deleteDialog.open()
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: errorText.implicitHeight + 20
                    visible: settings.hasError
                    color: "transparent"
                    Rectangle {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        height: 1
                        color: Theme.stroke
                    }
                    Text {
                        id: errorText
                        objectName: "deleteError"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: settings.error
                        color: Theme.red
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item { Layout.preferredHeight: 8 }
        }
    }

    // Once laid out: the Browsers section's top at the top of the view, Repair focused.
    Timer {
        running: root.showBrowsers
        interval: 0
        onTriggered: {
            const flick = scroll.contentItem as Flickable
            if (flick)
                flick.contentY = Math.max(0, Math.min(browsersSection.y, flick.contentHeight - flick.height))
            browsersSection.repairControl.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    ShortcutsDialog {
        id: shortcutsDialog
    }

    AlertDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        title: qsTr("Sign out of Lumavesper?")
        message: qsTr("%1 will be signed out too. Your skins stay on your account, ready when you sign in again.").arg(BrowserInfo.sentenceName)
        buttons: [{ text: qsTr("Sign out"), role: "destructive" }, { text: qsTr("Cancel"), role: "cancel" }]
        onChosen: (text, role) => { if (role === "destructive") settings.signOut() }
    }

    AlertDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: qsTr("Delete your account?")
        message: qsTr("This permanently deletes your Lumavesper account and skin collection on every device.")
        buttons: [{ text: qsTr("Delete account"), role: "destructive" }, { text: qsTr("Cancel"), role: "cancel" }]
        onChosen: (text, role) => { if (role === "destructive") settings.deleteAccount() }
    }
}
