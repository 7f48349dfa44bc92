import QtQuick
import Lumavesper.Ui
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// A modal sheet over the window: dims what lies behind, keeps keyboard focus inside and
// rebuilds its content fresh on every presentation. Escape closes it (closeOnEscape: the sheet
// has a Cancel, Close or Done button). It is as tall as its content's implicitHeight, at most
// the window less the margins; closing gives the focus back to the control that opened it.
// To assistive tools it is a dialog named by `title`; Ctrl+W closes it as Escape does.
Dialog {
    id: sheet
    property Component content
    property bool closeOnEscape: true
    readonly property Item contentObject: body.item as Item
    // Declared here rather than inside contentItem: an id there would make the style's
    // deferred assignment immediate.
    readonly property Loader body: Loader {
        anchors.fill: parent
        active: sheet.visible
        focus: true
        sourceComponent: sheet.content
        // Into the focus chain, so the content's own first focus takes effect.
        onLoaded: item.focus = true
    }

    parent: T.Overlay.overlay
    modal: true
    // The window under the sheet is dimmed inside the layer it is cached in (below), not by a
    // dimmer over the whole window drawn again at every frame of the sheet; a window other
    // than an ApplicationWindow keeps the dimmer.
    dim: sheet.underlay === null
    focus: true
    closePolicy: closeOnEscape ? Popup.CloseOnEscape : Popup.NoAutoClose
    x: Math.round((parent.width - width) / 2)
    y: Math.round(Math.min(24, (parent.height - height) / 2))
    width: Math.min(parent.width - 32, 600)
    readonly property real maximumHeight: parent.height - 48
    height: contentObject && contentObject.implicitHeight > 0
            ? Math.min(maximumHeight, Math.ceil(contentObject.implicitHeight)) : maximumHeight
    padding: 0
    header: null
    footer: null

    // Ctrl+W closes it (Main's one shortcut closes the popup in front).
    onAboutToShow: {
        OpenPopups.add(sheet)
        settle.restart()
        covering = true
    }
    onAboutToHide: {
        OpenPopups.remove(sheet)
        covering = false
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InCubic } }

    FocusReturn { popup: sheet }

    // Qt 6.4 leaves a popup's entrance half done when another popup (an alert, the shortcuts
    // list) opens during it: the sheet would stay faded. Once the entrance should be over, it
    // is made whole.
    Timer {
        id: settle
        interval: 400
        onTriggered: if (sheet.visible && !sheet.opened) sheet.opacity = 1
    }

    // From the moment the sheet starts to open until it starts to close (when a dimmer appears
    // and goes), what lies under it is drawn once into a layer, dimmed, and that one texture is
    // shown at every frame of the sheet (a playing video, a live page). The layer is drawn
    // again only when something under the sheet changes.
    property bool covering: false
    readonly property Item underlay: ApplicationWindow.window ? ApplicationWindow.window.contentItem : null
    readonly property Rectangle shade: Rectangle {
        parent: sheet.underlay
        anchors.fill: parent
        z: 1000000
        visible: sheet.covering
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    Binding {
        target: sheet.underlay
        property: "layer.enabled"
        value: true
        when: sheet.covering && sheet.underlay !== null
    }

    background: Rectangle {
        color: Theme.background
        radius: 14
        border.width: 1
        border.color: Theme.stroke
    }

    // An alert opened over the sheet hides the sheet's content from assistive tools, as the
    // window's shield hides what lies under the sheet.
    contentItem: ModalShield {
        covered: OpenPopups.stack.length > 0 && OpenPopups.stack[OpenPopups.stack.length - 1] !== sheet
        Accessible.ignored: !covered
        children: [sheet.body]
    }
}
