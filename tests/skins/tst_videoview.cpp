// FillPlayer in a real window: the loop fills its frame by cropping (a portrait loop in a wide
// frame leaves no bars), clicks reach what lies beneath, and assistive technology does not see it.
#include "app/skins/loopingvideo.h"
#include "tests/support/localservice.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

const QColor kBehind(255, 0, 255);

bool reachesObject(QAccessibleInterface *iface, const QObject *object, int depth = 0)
{
    if (!iface || depth > 30)
        return false;
    if (iface->object() == object)
        return true;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (reachesObject(iface->child(i), object, depth + 1))
            return true;
    }
    return false;
}

} // namespace

class TestVideoView : public QObject
{
    Q_OBJECT

private slots:
    void fillsCropsPassesClicksAndHides()
    {
        LocalService service;
        QVERIFY(service.isRunning());
        LoopingVideo video;
        // A 1080x1920 loop.
        startLoopingVideo(service.origin() + u"/media/vertical-aurora.webm"_qs, video);
        QVERIFY(video.player);

        QQuickView view;
        view.engine()->addImportPath(u"qrc:/qt/qml"_qs);
        view.setColor(kBehind);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent root(view.engine());
        root.setData(R"(
            import QtQuick
            Item {
                property int clicks: 0
                MouseArea {
                    anchors.fill: parent
                    onClicked: parent.clicks++
                    Accessible.role: Accessible.Button
                    Accessible.name: "beneath"
                }
            })",
                     QUrl());
        QVERIFY2(root.isReady(), qPrintable(root.errorString()));
        std::unique_ptr<QObject> rootObject(root.create());
        QVERIFY2(rootObject, qPrintable(root.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(rootObject.get());
        rootItem->setParentItem(view.contentItem());
        rootItem->setSize({400, 200});

        QQmlComponent fill(view.engine());
        fill.setData("import Lumavesper.Skins\nFillPlayer { anchors.fill: parent }", QUrl());
        QVERIFY2(fill.isReady(), qPrintable(fill.errorString()));
        std::unique_ptr<QObject> fillObject(fill.createWithInitialProperties(
            {{u"player"_qs, QVariant::fromValue(video.player.get())}}));
        QVERIFY2(fillObject, qPrintable(fill.errorString()));
        auto *fillItem = qobject_cast<QQuickItem *>(fillObject.get());
        fillItem->setParentItem(rootItem);

        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(video.player->playbackState(), QMediaPlayer::PlayingState,
                                  20000);

        // Frames fill the whole width: no bars of the window colour beside the portrait video.
        const auto edgesCovered = [&] {
            const QImage shot = view.grabWindow();
            const int y = shot.height() / 2;
            for (int x : {1, shot.width() / 2, shot.width() - 2}) {
                if (shot.pixelColor(x, y) == kBehind)
                    return false;
            }
            return shot.pixelColor(shot.width() / 2, 1) != kBehind
                && shot.pixelColor(shot.width() / 2, shot.height() - 2) != kBehind;
        };
        QTRY_VERIFY_WITH_TIMEOUT(edgesCovered(), 20000);

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 100));
        QTRY_COMPARE(rootItem->property("clicks").toInt(), 1);

        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(window);
        const auto beneath = rootItem->findChildren<QQuickItem *>();
        QVERIFY(!beneath.isEmpty());
        QVERIFY(reachesObject(window, beneath.constFirst())); // the tree is walkable
        QVERIFY(!reachesObject(window, fillItem));
        for (QQuickItem *child : fillItem->findChildren<QQuickItem *>())
            QVERIFY(!reachesObject(window, child));

        stopLoopingVideo(video);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestVideoView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videoview.moc"
