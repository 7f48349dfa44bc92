import QtQuick
import Lumavesper.Session

// SkinDetail, loaded by URL when a sheet first opens, so that neither it nor the web engine
// behind its preview is loaded with the tab.
Loader {
    id: loader

    required property Session session
    required property int skin
    property string browserName
    signal dismiss()

    focus: true
    Component.onCompleted: setSource("SkinDetail.qml",
                                     { session: loader.session, skin: loader.skin, browserName: loader.browserName })

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onDismiss() { loader.dismiss() }
    }
}
