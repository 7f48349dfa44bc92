import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The sign-in sheet: an e-mail step that asks for a code and a code step that signs in.
FocusScope {
    id: root
    objectName: "signInView"
    required property Session session
    signal dismiss()
    readonly property alias signInState: signIn
    // The sheet is as tall as this, up to the window.
    implicitHeight: toolbar.implicitHeight + column.implicitHeight

    SignInState {
        id: signIn
        objectName: "signInState"
        session: root.session
        onFinished: root.dismiss()
        onFocusChanged: root.applyFocus()
    }

    function applyFocus() {
        if (signIn.focus === SignInState.EmailField && emailField)
            emailField.forceActiveFocus()
        else if (signIn.focus === SignInState.CodeField && codeField)
            codeField.forceActiveFocus()
    }
    property Item emailField: emailLoader.item as Item
    property Item codeField: codeLoader.item as Item

    Component.onCompleted: signIn.shown()
    Keys.onEscapePressed: root.dismiss()

    SheetToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        leadingText: qsTr("Cancel")
        onLeadingClicked: root.dismiss()
    }

    ScrollView {
        id: scroll
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: column
            x: Math.max(0, (scroll.availableWidth - width) / 2)
            width: Math.min(scroll.availableWidth, 520)
            spacing: 22

            Item { Layout.preferredHeight: 2 }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    objectName: "signInTitle"
                    text: signIn.step === SignInState.Email ? qsTr("Sign in") : qsTr("Check your email")
                    color: Theme.white
                    font.family: Theme.displayFamily
                    font.pixelSize: 30
                    font.weight: Font.ExtraBold
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                LeadText {
                    Layout.fillWidth: true
                    objectName: "signInSubtitle"
                    text: signIn.step === SignInState.Email
                          ? qsTr("No password. We’ll email you a 6-digit code. New here? This makes your free account.")
                          : qsTr("We sent a code to %1. It can take a minute, and sometimes lands in Promotions or Spam.").arg(signIn.sentTo)
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Loader {
                id: emailLoader
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                active: signIn.step === SignInState.Email
                visible: active
                onLoaded: if (signIn.focus === SignInState.EmailField) root.emailField.forceActiveFocus()
                // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
                // qmllint disable unqualified
                sourceComponent: InputField {
                    objectName: "emailField"
                    text: signIn.email
                    placeholderText: qsTr("you@example.com")
                    Accessible.name: qsTr("Email")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    onTextEdited: signIn.email = text
                    onAccepted: signIn.sendCode()
                }
                // qmllint enable unqualified
            }
            Loader {
                id: codeLoader
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                active: signIn.step === SignInState.Code
                visible: active
                onLoaded: if (signIn.focus === SignInState.CodeField) root.codeField.forceActiveFocus()
                // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
                // qmllint disable unqualified
                sourceComponent: InputField {
                    objectName: "codeField"
                    text: signIn.code
                    placeholderText: "123456"
                    Accessible.name: qsTr("Code")
                    inputMethodHints: Qt.ImhDigitsOnly
                    font.family: Theme.monoFamily
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    font.letterSpacing: 8
                    onTextEdited: signIn.code = text
                    onAccepted: signIn.verifyCode()
                }
                // qmllint enable unqualified
            }

            HoloButton {
                objectName: "sendCodeButton"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: signIn.step === SignInState.Email
                text: qsTr("Email me a code")
                loading: signIn.busy
                enabled: signIn.emailLooksValid && !signIn.busy
                opacity: signIn.emailLooksValid ? 1 : 0.5
                onClicked: signIn.sendCode()
            }
            HoloButton {
                objectName: "signInButton"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: signIn.step === SignInState.Code
                text: qsTr("Sign in")
                loading: signIn.busy
                enabled: signIn.codeComplete && !signIn.busy
                opacity: signIn.codeComplete ? 1 : 0.5
                onClicked: signIn.verifyCode()
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: signIn.step === SignInState.Code
                PlainButton {
                    objectName: "differentEmailButton"
                    text: qsTr("Use a different email")
                    onClicked: signIn.useDifferentEmail()
                }
                Item { Layout.fillWidth: true }
                PlainButton {
                    objectName: "resendButton"
                    text: signIn.resendLabel
                    enabled: signIn.resendIn <= 0 && !signIn.busy
                    onClicked: signIn.sendCode()
                }
            }

            RowLayout {
                objectName: "signInError"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: signIn.hasError
                spacing: 6
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    name: "exclamationmark.circle"
                    size: 16
                    color: Theme.red
                }
                Text {
                    objectName: "signInErrorText"
                    Layout.fillWidth: true
                    text: signIn.error
                    color: Theme.red
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }

            LegalLine {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
            }
        }
    }
}
