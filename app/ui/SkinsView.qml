import QtQuick
import Lumavesper.Session

// The Skins tab.
TabPage {
    required property Session session
    title: "Skins"
}
