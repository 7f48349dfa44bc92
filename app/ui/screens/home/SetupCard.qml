import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Session

// The two-step Safari checklist; it ticks itself from Safari's answer and the extension's
// reports.
Card {
    id: root
    objectName: "setupCard"
    required property Session session
    readonly property alias setupState: setup
    // "Check the connection": the Browsers section of Settings.
    signal browsersRequested()
    padding: 20

    SetupState {
        id: setup
        objectName: "setupState"
        session: root.session
    }
    // Appearing again (back on the Home tab) asks Safari again, as the first appearance did.
    Component.onCompleted: setup.appear()
    Component.onDestruction: setup.disappear()
    onVisibleChanged: visible ? setup.appear() : setup.disappear()

    ColumnLayout {
        width: parent.width
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "setupTitle"
                text: setup.title
                color: Theme.white
                font.family: Theme.displayFamily
                font.pixelSize: 18
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "setupCount"
                text: setup.doneCount + "/2"
                color: Theme.muted
                font.family: Theme.monoFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ProgressBar {
            id: progress
            Layout.fillWidth: true
            from: 0
            to: 2
            value: setup.doneCount
            Accessible.name: qsTr("Setup progress")
            // Qt 6.4 gives assistive tools no value for a progress bar: the description says it.
            Accessible.description: qsTr("%1 of %2 steps done").arg(setup.doneCount).arg(2)
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.raised
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: progress.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Theme.violet
                }
            }
        }

        SetupStep {
            Layout.fillWidth: true
            number: 1
            title: qsTr("Turn on Lumavesper in %1").arg(BrowserInfo.name)
            done: setup.enabled
            open: setup.open === 1
            // Appearing opens the first step not done.
            openedFirst: setup.firstNotDone === 1
            lines: [qsTr("Add the Lumavesper extension to %1.").arg(BrowserInfo.name),
                    qsTr("Click **%1** below (or %2).").arg(BrowserInfo.settingsButton).arg(BrowserInfo.extensionsPath),
                    qsTr("Tick **Lumavesper**.")]
            lineAction: qsTr("Get the extension")
            buttonText: BrowserInfo.settingsButton
            linkText: qsTr("Check the connection")
            onToggled: setup.toggle(1)
            onLineActivated: Safari.openInSafari(BrowserInfo.extensionPage)
            onAction: Safari.openSafariExtensionSettings()
            onLinkActivated: root.browsersRequested()
        }
        SetupStep {
            Layout.fillWidth: true
            number: 2
            title: qsTr("Allow it on TradingView")
            done: setup.seen
            open: setup.open === 2
            openedFirst: setup.firstNotDone === 2
            lines: [qsTr("Open a chart on **%1** in %2.").arg(AppInfo.chartDomain).arg(BrowserInfo.name),
                    qsTr("Click the **Lumavesper** button in %1.").arg(BrowserInfo.toolbar),
                    qsTr("Choose **Always Allow on This Website**. Your skin appears behind the candles.")]
            buttonText: qsTr("Open TradingView")
            onToggled: setup.toggle(2)
            onAction: Safari.openInSafari(Safari.chartPageURL)
        }
    }
}
