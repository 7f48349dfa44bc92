/*
 * Starts Qt Quick Test, which finds and runs the QML test cases.
 */
#include <QtQuickTest>

QUICK_TEST_MAIN(skinpreview_qml)
