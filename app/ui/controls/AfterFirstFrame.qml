import QtQuick

// Builds its content once its window has shown the first frame, so that frame does not wait for
// what it does not show (a card below the fold, a sheet not open yet); before that, while
// `needed`. Once the first frame is shown, the content stays.
Loader {
    id: root
    // True while the content must be there: on screen, or asked for. For a card below the fold
    // this can hold for a moment while the layout settles before the first frame; the content
    // then comes and goes again before anything is drawn.
    property bool needed: false
    property bool frameShown: false

    active: needed || frameShown

    // The signal comes from the render thread; QML delivers it on this one.
    Connections {
        target: root.frameShown ? null : root.Window.window
        function onFrameSwapped() { root.frameShown = true }
    }
}
