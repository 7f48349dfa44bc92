import QtQuick
import Lumavesper.Session

// The Workshop tab.
TabPage {
    required property Session session
    title: "Workshop"
}
