import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The Skins tab.
TabPage {
    required property Session session
    // False while another tab is shown: pause what this tab animates or plays.
    property bool active: true
    title: "Skins"
}
