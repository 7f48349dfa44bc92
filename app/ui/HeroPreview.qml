import QtQuick

// The live chart-and-sky picture behind the welcome screen and in Home's hero.
Item {
    id: root
    property bool candles: true
    property bool sky: true
    property bool paused: false
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0.10, 0.07, 0.22, 1) }
            GradientStop { position: 0.6; color: Qt.rgba(0.05, 0.05, 0.12, 1) }
            GradientStop { position: 1.0; color: Theme.background }
        }
    }
}
