import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The welcome screen's sign-in sheet: shown while the welcome screen is signing in, and closing
// it ends that.
Sheet {
    id: sheet
    required property Session session
    required property Item welcome

    objectName: "signInSheet"
    visible: welcome.signingIn
    onClosed: welcome.signingIn = false
    content: SignInView {
        session: sheet.session
        onDismiss: sheet.close()
    }
}
