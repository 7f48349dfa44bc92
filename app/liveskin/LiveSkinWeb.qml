import QtQuick
import QtWebEngine
import Lumavesper.LiveSkin

// The extension's preview page showing the skin `skinId`, in a web view that draws no
// background of its own and appears only once the page has fully loaded. The page is loaded
// once; a new id is only a script call. It reads the extension's resources and nothing else.
Item {
    id: root

    property string skinId
    readonly property bool ready: coordinator.ready
    // The web view itself, for tests that look into the page.
    readonly property alias webView: web

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Live preview")

    onSkinIdChanged: coordinator.show(skinId)

    LiveSkinCoordinator {
        id: coordinator
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        visible: coordinator.ready
        // Only a picture: no focus, clicks, menus or accessibility tree of its own.
        enabled: false
        Accessible.ignored: true
        backgroundColor: "transparent"
        // qmllint disable type
        profile: coordinator.profile
        // qmllint enable type

        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.javascriptCanPaste: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.localStorageEnabled: false
        settings.pluginsEnabled: false
        settings.pdfViewerEnabled: false
        settings.autoLoadIconsForPage: false
        settings.touchIconsEnabled: false
        settings.errorPageEnabled: false
        settings.focusOnNavigationEnabled: false
        settings.showScrollBars: false
        settings.webRTCPublicInterfacesOnly: true
        settings.dnsPrefetchEnabled: false
        settings.hyperlinkAuditingEnabled: false

        onLoadingChanged: loadingInfo => {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                coordinator.navigationFinished()
        }
        onNewWindowRequested: request => request.reject()
        onContextMenuRequested: request => { request.accepted = true }
    }

    Component.onCompleted: {
        coordinator.view = web
        coordinator.show(skinId)
        if (coordinator.hasPage)
            web.url = coordinator.pageUrl
    }
}
