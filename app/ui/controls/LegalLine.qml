import QtQuick
import Lumavesper.Ui

// "By continuing you agree to the Terms and Privacy Policy.", centred, with both links.
Item {
    id: root
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    Row {
        id: line
        anchors.horizontalCenter: parent.horizontalCenter
        Text { text: "By continuing you agree to the "; color: Theme.muted; font.pixelSize: 12 }
        LinkText { text: "Terms"; url: AppInfo.serviceUrl("/terms"); font.pixelSize: 12 }
        Text { text: " and "; color: Theme.muted; font.pixelSize: 12 }
        LinkText { text: "Privacy Policy"; url: AppInfo.serviceUrl("/privacy"); font.pixelSize: 12 }
        Text { text: "."; color: Theme.muted; font.pixelSize: 12 }
    }
}
