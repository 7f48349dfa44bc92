import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The Skins tab.
TabPage {
    required property Session session
    title: "Skins"
}
