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
    Binding {
        target: sheet.underlay
        property: "layer.effect"
        value: sheet.aroundTheSheet
        when: sheet.covering && sheet.underlay !== null
    }
    // Once the sheet is whole, the layer is shown only around it: what lies under the sheet's
    // opaque inside is never seen. The rounded corners and the outline let the layer through,
    // so the hole stays one corner radius inside the sheet's edges.
    // The layer makes the effect from this component in the sheet's context, so the effect
    // reaches the sheet's id directly.
    // qmllint disable unqualified
    readonly property Component aroundTheSheet: Component {
        Item {
            id: around
            // The layer, given by Qt Quick.
            property var source
            readonly property bool holed: sheet.opened && sheet.opacity >= 1
            readonly property int holeLeft: holed ? Math.max(0, Math.round(sheet.x - x) + sheet.cornerRadius) : 0
            readonly property int holeRight: holed ? Math.min(width, Math.round(sheet.x - x + sheet.width) - sheet.cornerRadius) : 0
            readonly property int holeTop: holed ? Math.max(0, Math.round(sheet.y - y) + sheet.cornerRadius) : height
            readonly property int holeBottom: holed ? Math.min(height, Math.round(sheet.y - y + sheet.height) - sheet.cornerRadius) : height
            UnderlayPart {
                source: around.source
                width: around.width
                height: around.holeTop
            }
            UnderlayPart {
                source: around.source
                y: around.holeBottom
                width: around.width
                height: around.height - around.holeBottom
            }
            UnderlayPart {
                source: around.source
                y: around.holeTop
                width: around.holeLeft
                height: around.holeBottom - around.holeTop
            }
            UnderlayPart {
                source: around.source
                x: around.holeRight
                y: around.holeTop
                width: around.width - around.holeRight
                height: around.holeBottom - around.holeTop
            }
        }
    }
    // qmllint enable unqualified
    // One rectangle of the layer, where it lies in the window.
    component UnderlayPart: Item {
        id: part
        required property var source
        visible: width > 0 && height > 0
        clip: true
        ShaderEffect {
            x: -part.x
            y: -part.y
            width: part.parent.width
            height: part.parent.height
            readonly property var source: part.source
        }
    }

    readonly property int cornerRadius: 14
    background: Rectangle {
        color: Theme.background
        radius: sheet.cornerRadius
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
