import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The welcome screen's sign-in sheet: shown while the welcome screen is signing in, and closing
// it ends that.
Sheet {
    id: sheet
    required property Session session
    required property WelcomeView welcome

    objectName: "signInSheet"
    title: qsTr("Sign in")
    visible: welcome.signingIn
    onClosed: welcome.signingIn = false
    // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
    // qmllint disable unqualified
    content: SignInView {
        session: sheet.session
        onDismiss: sheet.close()
    }
    // qmllint enable unqualified
}
