import QtQuick
import Lumavesper.Ui
import Lumavesper.Skins

// The live chart-and-sky picture behind the welcome screen and in Home's hero.
SkinPreview {
    Accessible.ignored: true
}
