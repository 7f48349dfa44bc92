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
        // Pieces of one sentence around the two links: "By continuing you agree to the Terms and
        // Privacy Policy."
        //: The sentence's start, before the link "Terms".
        Text { text: qsTr("By continuing you agree to the "); color: Theme.muted; font.pixelSize: 12
               Accessible.role: Accessible.StaticText; Accessible.name: text }
        LinkText { text: qsTr("Terms"); url: AppInfo.serviceUrl("/terms"); font.pixelSize: 12 }
        //: Between the links "Terms" and "Privacy Policy".
        Text { text: qsTr(" and "); color: Theme.muted; font.pixelSize: 12
               Accessible.role: Accessible.StaticText; Accessible.name: text }
        LinkText { text: qsTr("Privacy Policy"); url: AppInfo.serviceUrl("/privacy"); font.pixelSize: 12 }
        Text { text: "."; color: Theme.muted; font.pixelSize: 12 }
    }
}
