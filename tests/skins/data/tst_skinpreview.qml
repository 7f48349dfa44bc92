import QtQuick
import QtTest
import Lumavesper.Skins

// The item as the screens use it from QML.
TestCase {
    id: testCase
    name: "SkinPreviewQml"
    when: windowShown
    visible: true
    width: 400
    height: 300

    Component {
        id: previewComponent
        SkinPreview {
            width: 300
            height: 150
        }
    }

    function test_defaults() {
        const preview = createTemporaryObject(previewComponent, testCase)
        verify(preview)
        compare(preview.candles, true)
        compare(preview.sky, true)
        compare(preview.paused, false)
        compare(preview.reduceMotion, false)
        compare(preview.Accessible.ignored, true)
    }

    function test_animatesAndHolds() {
        const preview = createTemporaryObject(previewComponent, testCase)
        tryVerify(() => preview.animating)
        const start = preview.ticks
        tryVerify(() => preview.ticks > start + 3)
        preview.paused = true
        compare(preview.animating, false)
        const held = preview.frameTime
        wait(200)
        compare(preview.frameTime, held)
        preview.paused = false
        tryVerify(() => preview.frameTime > held)
    }

    function test_candlesOnlyIsStill() {
        const preview = createTemporaryObject(previewComponent, testCase, { sky: false })
        wait(200)
        compare(preview.animating, false)
        compare(preview.ticks, 0)
    }

    function test_readOnlyState() {
        const preview = createTemporaryObject(previewComponent, testCase)
        let refused = 0
        for (const name of ["reduceMotion", "animating", "ticks", "frameTime"]) {
            try {
                preview[name] = 7
            } catch (e) {
                ++refused
            }
        }
        compare(refused, 4)
    }
}
