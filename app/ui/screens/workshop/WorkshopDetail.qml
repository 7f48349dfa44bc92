import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumavesper.Ui
import Lumavesper.Skins
import Lumavesper.Session
import Lumavesper.Video

// A Workshop skin large, in a sheet: its loop (signed in) or poster behind the candles, the
// like button, "Use on my chart" and the report menu. Built fresh each time the sheet opens:
// the video starts then and stops when it goes away.
FocusScope {
    id: root
    objectName: "workshopDetail"
    focus: true
    required property Session session
    required property var item
    property bool initialLiked: false
    property int initialLikes: 0
    // The browser that runs the extension, as the user knows it.
    readonly property string browserName: BrowserInfo.name
    readonly property alias detailState: detail
    signal dismiss()
    // A like change the service confirmed.
    signal like(string id, bool liked, int likes)

    WorkshopDetailState {
        id: detail
        objectName: "workshopDetailState"
        session: root.session
        item: root.item
        onLike: (id, liked, likes) => root.like(id, liked, likes)
    }
    Component.onCompleted: {
        detail.liked = root.initialLiked
        detail.likes = root.initialLikes
        detail.startVideo()
    }
    Component.onDestruction: detail.stopVideo()

    // The report button goes once a report is sent; whoever had the focus there (the button, the
    // menu it opened, or nobody after the menu closed) finds it on the confirmation.
    Connections {
        target: detail
        function onReportedChanged() {
            if (!detail.reported)
                return
            const focused = root.Window.activeFocusItem
            if (!focused || focused === reportButton || !focused.visible || reportMenu.visible)
                reportedText.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    SheetToolbar {
        id: toolbar
        anchors.left: parent.left
        anchors.right: parent.right
        leadingText: qsTr("Close")
        onLeadingClicked: root.dismiss()
    }

    Item {
        id: picture
        objectName: "pictureArea"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: panel.top
        clip: true
        // A frame of the loop covers the whole area: the black and the poster under it are not
        // drawn while one is on show, and come back should the loop stop showing one.
        readonly property bool videoShown: videoLayer.visible && videoLayer.item !== null
                                           && (videoLayer.item as LoopVideoView).showing

        Rectangle {
            anchors.fill: parent
            color: "black"
            visible: !picture.videoShown
        }
        Image {
            objectName: "sheetPoster"
            anchors.fill: parent
            source: detail.posterUrl
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            // Decoded near the shown size, in steps so a resize does not decode again at every pixel.
            sourceSize.width: Math.ceil(width * Screen.devicePixelRatio / 64) * 64
            sourceSize.height: Math.ceil(height * Screen.devicePixelRatio / 64) * 64
            visible: status === Image.Ready && !picture.videoShown
        }
        // Qt 6.4 refuses to build a bound component in a Loader or a Menu's Repeater, so these
        // are unbound and reach the sheet's ids directly.
        // qmllint disable unqualified
        Loader {
            id: videoLayer
            objectName: "videoLayer"
            anchors.fill: parent
            active: detail.videoUrl !== ""
            sourceComponent: LoopVideoView {
                source: detail.videoUrl
                fallbackSource: detail.videoFallbackUrl
            }
        }
        // qmllint enable unqualified
        // The loop is on its way (its first fetch can take a while): said over the poster, and
        // to assistive tools, until its first picture or a failure.
        Rectangle {
            id: videoComing
            objectName: "videoComing"
            readonly property LoopPlayer player: videoLayer.item ? (videoLayer.item as LoopVideoView).player : null
            visible: player !== null && !player.hasVideo && player.error === 0
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 12
            z: 1
            width: comingRow.implicitWidth + 20
            height: comingRow.implicitHeight + 10
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.6)
            Accessible.role: Accessible.Indicator
            Accessible.name: comingText.text
            Row {
                id: comingRow
                anchors.centerIn: parent
                spacing: 8
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 14
                    implicitHeight: 14
                    running: videoComing.visible
                    color: Theme.white
                    Accessible.ignored: true
                }
                Text {
                    id: comingText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Video coming…")
                    color: Theme.white
                    font.family: Theme.systemFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.22)
        }
        SkinPreview {
            anchors.fill: parent
            anchors.topMargin: 30
            anchors.bottomMargin: 30
            candles: true
            sky: false
            paused: false
        }
    }

    ColumnLayout {
        id: panel
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 600)
        spacing: 12

        Item { Layout.preferredHeight: 8 }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: detail.title
                    color: Theme.white
                    font.family: Theme.displayFamily
                    font.pixelSize: 22
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: detail.byline
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.muted
                    font.family: Theme.monoFamily
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
            PushButton {
                id: likeButton
                objectName: "likeButton"
                Layout.alignment: Qt.AlignTop
                implicitHeight: 38
                leftPadding: 14
                rightPadding: 14
                focus: detail.onChart
                Accessible.name: detail.liked ? qsTr("Unlike") : qsTr("Like")
                Accessible.description: qsTr("%1 likes").arg(detail.likes)
                onClicked: detail.toggleLike()
                contentItem: Row {
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: detail.liked ? "heart.fill" : "heart"
                        size: 15
                        color: detail.liked ? Theme.pink : Theme.text
                    }
                    Text {
                        objectName: "likeCountText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: detail.likes
                        color: detail.liked ? Theme.pink : Theme.text
                        font.family: Theme.monoFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.stroke
                    opacity: likeButton.pressed ? 0.7 : 1
                    FocusRing { target: likeButton; radius: parent.radius + 3 }
                }
            }
        }

        RowLayout {
            objectName: "sentLabel"
            visible: detail.sent
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                name: "checkmark.circle.fill"
                size: 15
                color: Theme.teal
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Sent to %1. It goes on your chart the moment TradingView is in front.").arg(root.browserName)
                // Said by screen readers as it appears.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                color: Theme.teal
                font.family: Theme.systemFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }

        DetailText {
            objectName: "noteText"
            visible: detail.note.length > 0
            Layout.fillWidth: true
            text: detail.note
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            wrapMode: Text.Wrap
        }

        HoloButton {
            id: chartButton
            objectName: "chartButton"
            Layout.fillWidth: true
            text: detail.chartButtonTitle
            enabled: !detail.onChart
            // The sheet's main action takes its first focus, else the like button does.
            focus: enabled
            onClicked: detail.useOnChart()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 20
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: qsTr("Uploaded by @%1, not made or owned by Lumavesper.").arg(detail.creator)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.muted
                font.family: Theme.systemFamily
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            // Takes the focus from the Report button it replaces, so the keyboard is not left
            // with nothing and a screen reader says it.
            Text {
                id: reportedText
                objectName: "reportedText"
                visible: detail.reported
                activeFocusOnTab: visible
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.focusable: true
                FocusRing { target: null; visible: reportedText.activeFocus; radius: 4 }
                text: qsTr("Reported. Thanks, we’ll look.")
                color: Theme.muted
                font.family: Theme.systemFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            PushButton {
                id: reportButton
                objectName: "reportButton"
                visible: !detail.reported
                padding: 4
                text: qsTr("Report")
                Accessible.role: Accessible.ButtonMenu
                onClicked: reportMenu.open()
                contentItem: Row {
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "flag"
                        size: 11
                        color: Theme.muted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: reportButton.text
                        color: Theme.muted
                        font.family: Theme.systemFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                background: Item {
                    FocusRing { target: reportButton; radius: 6 }
                }

                Menu {
                    id: reportMenu
                    objectName: "reportMenu"
                    // Above the button: the footer is the sheet's last line.
                    y: -height - 4
                    x: reportButton.width - width
                    padding: 4
                    background: Rectangle {
                        implicitWidth: 240
                        color: Theme.raised
                        radius: 10
                        border.width: 1
                        border.color: Theme.stroke
                    }
                    // qmllint disable unqualified
                    Repeater {
                        model: detail.reportReasons
                        MenuItem {
                            id: reason
                            required property var modelData
                            required property int index
                            objectName: "reportReason_" + modelData.code
                            text: modelData.label
                            Accessible.name: text
                            Accessible.onPressAction: {
                                reportMenu.close()
                                detail.sendReport(reason.modelData.code)
                            }
                            Keys.onReturnPressed: reason.triggered()
                            Keys.onEnterPressed: reason.triggered()
                            onTriggered: detail.sendReport(reason.modelData.code)
                            contentItem: Text {
                                text: reason.text
                                color: Theme.white
                                font.family: Theme.systemFamily
                                font.pixelSize: 13
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: 6
                                color: reason.highlighted ? Theme.stroke : "transparent"
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
