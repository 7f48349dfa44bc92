import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The Workshop tab.
TabPage {
    required property Session session
    title: "Workshop"
}
