import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The Workshop detail as a sheet; its content is built fresh on every presentation.
Sheet {
    id: sheet
    required property Session session
    property var item: null
    property bool initialLiked: false
    property int initialLikes: 0
    signal like(string id, bool liked, int likes)

    objectName: "workshopSheet"
    title: item ? item.title : ""
    // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
    // qmllint disable unqualified
    content: WorkshopDetailContent {
        session: sheet.session
        skin: sheet.item
        initialLiked: sheet.initialLiked
        initialLikes: sheet.initialLikes
        onLike: (id, liked, likes) => sheet.like(id, liked, likes)
        onDismiss: sheet.close()
    }
    // qmllint enable unqualified
}
