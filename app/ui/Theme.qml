pragma Singleton
import QtQuick

// The app's fixed visual vocabulary: named colours, the Holo gradient, fonts and springs.
QtObject {
    readonly property color background: Qt.rgba(0.039, 0.035, 0.063, 1)
    readonly property color card: Qt.rgba(0.051, 0.047, 0.078, 1)
    readonly property color raised: Qt.rgba(0.078, 0.075, 0.114, 1)
    readonly property color stroke: Qt.rgba(0.133, 0.129, 0.18, 1)
    readonly property color white: Qt.rgba(1, 1, 1, 1)
    readonly property color text: Qt.rgba(0.788, 0.78, 0.831, 1)
    readonly property color muted: Qt.rgba(0.553, 0.545, 0.612, 1)
    readonly property color teal: Qt.rgba(0.149, 0.651, 0.604, 1)
    readonly property color red: Qt.rgba(0.937, 0.325, 0.314, 1)
    readonly property color violet: Qt.rgba(0.643, 0.424, 1.0, 1)

    // Cyan, blue, violet, pink, peach: always drawn leading to trailing with even stops.
    readonly property var holo: [
        Qt.rgba(0.212, 0.839, 1.0, 1),
        Qt.rgba(0.184, 0.545, 1.0, 1),
        Qt.rgba(0.643, 0.424, 1.0, 1),
        Qt.rgba(0.957, 0.604, 0.839, 1),
        Qt.rgba(1.0, 0.784, 0.475, 1)
    ]
    readonly property color pink: Qt.rgba(0.957, 0.604, 0.839, 1)

    readonly property string displayFamily: "Unbounded"
    readonly property string systemFamily: "Inter"
    readonly property string monoFamily: "DejaVu Sans Mono"

    // SpringAnimation advances v += spring·Δ − damping·v every 16 ms, so a spring of period
    // `response` and damping ratio ζ maps to spring = (2π/response)²·0.016 and
    // damping = 2ζ(2π/response)·0.016.
    function springOf(response) { const w = 2 * Math.PI / response; return w * w * 0.016 }
    function dampingOf(response, ratio) { return 2 * ratio * (2 * Math.PI / response) * 0.016 }
    readonly property real pressSpring: springOf(0.25)
    readonly property real pressDamping: dampingOf(0.25, 0.7)
    readonly property real stepSpring: springOf(0.5)
    readonly property real stepDamping: dampingOf(0.5, 0.85)
}
