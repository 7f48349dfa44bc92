pragma ComponentBehavior: Bound
import QtQuick
import Lumavesper.Ui
import QtQuick.Layouts
import Lumavesper.Session

// "Browsers": every browser found and whether the extension in it can reach Lumavesper, when
// the extension last ran, and Repair.
FormSection {
    id: root
    objectName: "browsersSection"
    required property Session session
    readonly property alias browsersState: browsers
    // Where Home's setup step lands: Repair.
    readonly property Item repairControl: repairRow

    title: qsTr("Browsers")
    footer: browsers.lastRun

    BrowsersState {
        id: browsers
        objectName: "browsersState"
        session: root.session
    }
    Component.onCompleted: browsers.refresh()

    SecondaryText {
        objectName: "browsersNotice"
        Layout.fillWidth: true
        Layout.margins: 14
        visible: browsers.notice.length > 0
        text: browsers.notice
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    BodyText {
        objectName: "noBrowsers"
        Layout.fillWidth: true
        Layout.margins: 14
        visible: browsers.browsers.count === 0
        text: qsTr("No browser that can run the extension was found.")
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Repeater {
        model: browsers.browsers
        delegate: BrowserRow {
            copied: browsers.copied.length > 0 && browsers.copied === command
            onConnectRequested: browsers.connectFlatpak(index)
            onCopyRequested: browsers.copyCommand(index)
        }
    }

    FormRow {
        id: repairRow
        objectName: "repairRow"
        text: qsTr("Repair")
        Accessible.description: qsTr("Writes the manifests that tell your browsers where Lumavesper is")
        onClicked: browsers.repair()
    }
}
