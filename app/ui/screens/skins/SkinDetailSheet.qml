import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The sheet of the skin at catalog index `skin`, shown while it is one.
Sheet {
    id: sheet
    objectName: "skinDetailSheet"
    property string skinName
    title: skinName

    required property Session session
    property int skin: -1
    property string browserName

    visible: skin >= 0
    width: Math.min(parent.width - 32, 720)

    // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
    // qmllint disable unqualified
    content: SkinDetailContent {
        session: sheet.session
        skin: sheet.skin
        browserName: sheet.browserName
        onDismiss: sheet.close()
    }
    // qmllint enable unqualified
}
