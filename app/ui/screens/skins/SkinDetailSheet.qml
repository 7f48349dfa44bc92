import QtQuick
import Lumavesper.Ui
import Lumavesper.Session

// The sheet of the skin at catalog index `skin`, shown while it is one.
Sheet {
    id: sheet
    objectName: "skinDetailSheet"
    property string skinName
    title: skinName

    required property Session session
    property int skin: -1
    property string browserName

    visible: skin >= 0
    width: Math.min(parent.width - 32, 720)

    // A press on a tile comes about a tenth of a second before its click. Meanwhile the
    // sheet's content, the live view's module and Qt WebEngine are loaded in the background,
    // then the web engine is started, so the click finds them ready. Only a press does this,
    // never the tab by itself.
    property Component prepared: null
    property Component engineStart: null
    function prepare() {
        if (!prepared)
            ahead.start()
    }
    // Once the event loop comes round, after a release that came with the press.
    Timer {
        id: ahead
        interval: 0
        onTriggered: sheet.loadAhead()
    }
    function loadAhead() {
        // A click that came with its press has opened the sheet already, which loads all this
        // itself; loading it beside the sheet would only slow the sheet down.
        if (prepared || visible)
            return
        prepared = Qt.createComponent("SkinDetail.qml", Component.Asynchronous)
        engineStart = Qt.createComponent("SkinDetailPrepare.qml", Component.Asynchronous)
        if (engineStart.status === Component.Loading)
            engineStart.statusChanged.connect(startEngine)
        else
            startEngine()
    }
    function startEngine() {
        if (engineStart.status === Component.Ready)
            engineStart.createObject(sheet).destroy()
    }

    // Loaded elsewhere, so unbound: Qt 6.4 refuses to instantiate a bound component there.
    // qmllint disable unqualified
    content: SkinDetailContent {
        session: sheet.session
        skin: sheet.skin
        browserName: sheet.browserName
        onDismiss: sheet.close()
    }
    // qmllint enable unqualified
}
