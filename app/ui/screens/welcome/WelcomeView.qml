import QtQuick
import QtQuick.Layouts
import Lumavesper.Ui
import Lumavesper.Session

// The signed-out screen: the live preview hanging from the top, the wordmark, the title, the
// description, "Get started" (opens the sign-in sheet) and the legal line.
FocusScope {
    id: root
    objectName: "welcomeView"
    required property Session session
    property bool signingIn: false

    HeroPreview {
        id: preview
        objectName: "welcomePreview"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 0.7 * root.height
        candles: true
        sky: true
        // Under the sign-in sheet it holds a still frame: nothing animates unseen.
        paused: root.signingIn
    }
    // Fades the preview out downwards: opaque to 0.55 of its height, gone at 0.98.
    Rectangle {
        anchors.fill: preview
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.55; color: "transparent" }
            GradientStop { position: 0.98; color: Theme.background }
            GradientStop { position: 1.0; color: Theme.background }
        }
    }

    ColumnLayout {
        id: front
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width - 48, 520)
        spacing: 18

        Wordmark {
            size: 18
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Accessible.role: Accessible.Heading
            Accessible.name: qsTr("Skin your charts.")
            Text {
                Layout.fillWidth: true
                text: qsTr("Skin your")
                color: Theme.white
                font.family: Theme.displayFamily
                font.pixelSize: 42
                font.weight: Font.ExtraBold
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 42 * 0.7
                Accessible.ignored: true
            }
            GradientText {
                Layout.fillWidth: true
                text: qsTr("charts.")
                font.family: Theme.displayFamily
                font.pixelSize: 42
                font.weight: Font.ExtraBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 42 * 0.7
                Accessible.ignored: true
            }
        }

        Text {
            Layout.fillWidth: true
            text: qsTr("Live backgrounds behind your TradingView candles, in %1 on this computer. Same account and skins on all your devices.").arg(BrowserInfo.name)
            color: Theme.text
            font.pixelSize: 16
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // A locked keyring reads as signed out; the sign-in kept there shows once it is open.
        // Built only while it shows; unbound, as Qt 6.4 refuses to instantiate a bound component
        // in a view that is itself loaded from a component elsewhere.
        // qmllint disable unqualified
        Loader {
            objectName: "keyringLocked"
            Layout.fillWidth: true
            active: root.session.storeLocked
            visible: active
            sourceComponent: RowLayout {
                spacing: 12
                BodyText {
                    Layout.fillWidth: true
                    text: qsTr("Your keyring is locked. Unlock it to use the account saved there.")
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                GhostButton {
                    objectName: "unlockKeyringButton"
                    text: root.session.unlockingStore ? qsTr("Unlocking…") : qsTr("Unlock")
                    enabled: !root.session.unlockingStore
                    onClicked: root.session.unlockStore()
                }
            }
        }
        // qmllint enable unqualified

        HoloButton {
            objectName: "getStartedButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: qsTr("Get started")
            loading: false
            focus: true
            onClicked: root.signingIn = true
        }

        LegalLine {
            Layout.fillWidth: true
        }
    }

    // Made when first asked for and kept from then on; loaded by URL, so neither the sheet nor
    // the sign-in screen is read or built before the first frame.
    Loader {
        active: root.signingIn || item !== null
        Component.onCompleted: setSource("../signin/SignInSheet.qml", { session: root.session, welcome: root })
    }
}
