// The reference for start-up: the least a Qt Quick program does to put a window of the app's
// size on screen. Like the app under LUMAVESPER_QUIT_AFTER_FIRST_FRAME=1, it quits once its
// first frame is swapped, and prints when that was on the steady clock. Built a second time
// with LUMAVESPER_STOCK_ITEMS (the path of an SVG), it draws a few stock items as well, and a third
// time with LUMAVESPER_CONTROLS too, in a Qt Quick Controls window with a stock Button.
#include "app/ui/firstframeexit.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
#if defined(LUMAVESPER_STOCK_ITEMS)
    // Stock items of the kinds the app's welcome screen draws, where it draws them.
    const QByteArray items =
        "  Rectangle { width: 560; height: 532; gradient: Gradient {\n"
        "    GradientStop { position: 0.55; color: \"transparent\" }\n"
        "    GradientStop { position: 0.98; color: \"#0a0910\" } } }\n"
        "  Image { x: 24; y: 430; width: 23; height: 23; sourceSize: Qt.size(46, 46)\n"
        "    source: \"file://" LUMAVESPER_STOCK_ITEMS "\" }\n"
        "  Text { x: 24; y: 470; color: \"white\"; font.pixelSize: 42\n"
        "    font.weight: Font.ExtraBold; text: \"Skin your\" }\n"
        "  Text { x: 24; y: 530; width: 512; wrapMode: Text.Wrap; color: \"#c8c4d8\"\n"
        "    font.pixelSize: 16; text: \"Live backgrounds behind your candles, in your "
        "browser on this computer. Same account and skins on all your devices.\" }\n";
    const QByteArray capsule = "radius: 27\n"
                               "    gradient: Gradient { orientation: Gradient.Horizontal\n"
                               "      GradientStop { position: 0; color: \"#ff9de2\" }\n"
                               "      GradientStop { position: 1; color: \"#9ad9ff\" } }";
#if defined(LUMAVESPER_CONTROLS)
    // The same items in the toolkit's own window, the capsule behind a stock Button where the
    // welcome screen has its button: what Qt Quick Controls add before any code of ours.
    engine.loadData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                    "ApplicationWindow { width: 560; height: 760; visible: true; color: "
                    "\"#0a0910\"\n"
                    + items
                    + "  Button { x: 24; y: 640; width: 512; height: 54; text: \"Get started\"\n"
                      "    font.pixelSize: 17; font.weight: Font.Bold\n"
                      "    background: Rectangle { "
                    + capsule + " } } }");
#else
    engine.loadData("import QtQuick\n"
                    "Window { width: 560; height: 760; visible: true; color: \"#0a0910\"\n"
                    + items + "  Rectangle { x: 24; y: 640; width: 512; height: 54; " + capsule
                    + " } }");
#endif
#else
    engine.loadData("import QtQuick\n"
                    "Window { width: 560; height: 760; visible: true; color: \"#0a0910\" }");
#endif
    if (engine.rootObjects().isEmpty())
        return 1;
    quitAfterFirstFrameWhenAsked(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    return QGuiApplication::exec();
}
