import QtQuick
import Lumavesper.Skins

Item {
    id: root
    width: 640
    height: 480
    property int clicks: 0

    MouseArea {
        anchors.fill: parent
        onClicked: root.clicks++
    }
    Text {
        x: 10
        y: 440
        text: "Below the preview"
    }
    // Keeps the window producing frames, so a still preview is seen not to tick while the
    // window around it renders.
    Rectangle {
        x: 600
        y: 440
        width: 20
        height: 20
        color: "white"
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    Item {
        objectName: "viewport"
        width: 640
        height: 400
        clip: true
        Item {
            objectName: "wrapper"
            width: 604
            height: 230
            SkinPreview {
                objectName: "preview"
                anchors.fill: parent
                candles: true
                sky: true
            }
        }
    }
}
