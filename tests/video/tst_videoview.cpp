// FillPlayer in a real window: the loop fills its frame by cropping (a portrait loop in a wide
// frame leaves no bars), clicks reach what lies beneath, and assistive technology does not see it.
#include "tests/support/localservice.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QPointer>
#include <QTest>

namespace {

// Nothing in the test draws this colour but the bare window, so a pixel equal to it in a grab
// means that no video frame covered that point.
const QColor kBehind(255, 0, 255);

// Walks the accessibility tree depth first and stops at the first interface that stands for the
// object. Levels 0 to 30 are visited, so a tree that loops back on itself still ends; false
// therefore means "not found within that depth".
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

private Q_SLOTS:
    void fillsCropsPassesClicksAndHides()
    {
        LocalService service;
        QVERIFY(service.isRunning());
        QQuickView view;
        // The module is loaded from the app's folder, as the app loads it.
        view.engine()->addImportPath(QStringLiteral(LUMAVESPER_QML_DIR));
        view.setColor(kBehind);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent root(view.engine());
        // The item beneath counts its clicks, and its button role and name give it a place in the
        // accessibility tree, which the checks at the end rely on.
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
        // Owned here, because setParentItem below sets only the visual parent. Locals go in
        // reverse order: the loop first, then this item, then the window.
        std::unique_ptr<QObject> rootObject(root.create());
        QVERIFY2(rootObject, qPrintable(root.errorString()));
        auto *rootItem = qobject_cast<QQuickItem *>(rootObject.get());
        rootItem->setParentItem(view.contentItem());
        // The resize mode acts on a root object the view loads itself, not on an item put under
        // contentItem, so the size is set by hand and has to match view.resize below.
        rootItem->setSize({400, 200});

        QQmlComponent fill(view.engine());
        fill.setData("import Lumavesper.Video\nLoopVideoView { anchors.fill: parent }", QUrl());
        QVERIFY2(fill.isReady(), qPrintable(fill.errorString()));
        // A 1080x1920 loop.
        std::unique_ptr<QObject> fillObject(fill.createWithInitialProperties(
            {{u"source"_qs, service.origin() + u"/media/vertical-aurora.webm"_qs}}));
        QVERIFY2(fillObject, qPrintable(fill.errorString()));
        auto *fillItem = qobject_cast<QQuickItem *>(fillObject.get());
        // Added after the MouseArea, so it is stacked above it: a click meets the loop first and
        // counts only if the loop lets it through.
        fillItem->setParentItem(rootItem);

        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto player = [&] {
            return qobject_cast<QMediaPlayer *>(fillItem->property("player").value<QObject *>());
        };
        QVERIFY(player());
        QTRY_COMPARE_WITH_TIMEOUT(player()->playbackState(), QMediaPlayer::PlayingState, 20000);

        // Frames fill the whole width: no bars of the window colour beside the portrait video.
        const auto edgesCovered = [&] {
            // Samples lie one pixel inside the edges and are taken from the grab's own size, which
            // can differ from 400x200 on a scaled screen. Fitted without cropping, a 1080x1920
            // loop would be 200 * 1080 / 1920 = 112.5 wide, and x = 1 would show kBehind.
            const QImage shot = view.grabWindow();
            const int y = shot.height() / 2;
            for (int x : {1, shot.width() / 2, shot.width() - 2}) {
                if (shot.pixelColor(x, y) == kBehind)
                    return false;
            }
            return shot.pixelColor(shot.width() / 2, 1) != kBehind
                && shot.pixelColor(shot.width() / 2, shot.height() - 2) != kBehind;
        };
        // The playing state can come before the first frame is drawn, so each try grabs the window
        // afresh.
        QTRY_VERIFY_WITH_TIMEOUT(edgesCovered(), 20000);

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 100));
        QTRY_COMPARE(rootItem->property("clicks").toInt(), 1);

        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(window);
        // findChildren follows QObject parents, so this list holds the MouseArea but not fillItem,
        // which is only a visual child.
        const auto beneath = rootItem->findChildren<QQuickItem *>();
        QVERIFY(!beneath.isEmpty());
        QVERIFY(reachesObject(window, beneath.constFirst())); // the tree is walkable
        QVERIFY(!reachesObject(window, fillItem));
        // Leaving out an item does not by itself leave out its children, so each one is looked for
        // separately.
        for (QQuickItem *child : fillItem->findChildren<QQuickItem *>())
            QVERIFY(!reachesObject(window, child));
    }

    void newSourceNewPlayerAndFallbackOnce()
    {
        LocalService service;
        QVERIFY(service.isRunning());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral(LUMAVESPER_QML_DIR));
        QQmlComponent component(&engine);
        component.setData("import Lumavesper.Video\nLoopVideoView { width: 100; height: 100 }",
                          QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Nothing to play: no player.
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        // Reads the property afresh on each call, since the view changes its player during the
        // test.
        const auto player = [&] {
            return qobject_cast<QMediaPlayer *>(view->property("player").value<QObject *>());
        };
        QVERIFY(!player());
        view->setProperty("source", u"file:///etc/passwd"_qs);
        QVERIFY(!player());

        // A source that fails switches once to the fallback.
        const QString missing = service.origin() + u"/media/missing.webm"_qs;
        const QString loop = service.origin() + u"/media/vertical-aurora.webm"_qs;
        // Set before the source, so that the fallback is already known when the missing file
        // fails.
        view->setProperty("fallbackSource", loop);
        view->setProperty("source", missing);
        // A QPointer turns null when its player is deleted, which the checks further down wait
        // for. No events run between setting the source and this line, so the player has to exist
        // at once.
        QPointer<QMediaPlayer> first = player();
        QVERIFY(first);
        // The fallback is loaded into the same player: it is the source of first that changes.
        QTRY_COMPARE_WITH_TIMEOUT(first->source(), QUrl(loop), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(first->playbackState(), QMediaPlayer::PlayingState, 20000);

        // Another source is another player; the one before goes away.
        view->setProperty("source", service.origin() + u"/media/midnight-koi.webm"_qs);
        QVERIFY(player());
        QVERIFY(player() != first.data());
        // Waiting runs the event loop, which a deferred deletion needs.
        QTRY_VERIFY(!first);
        QTRY_COMPARE_WITH_TIMEOUT(player()->playbackState(), QMediaPlayer::PlayingState, 20000);

        // Gone with the view.
        QPointer<QMediaPlayer> last = player();
        // The player lambda dereferences view, so it must not be called after this.
        view.reset();
        QTRY_VERIFY(!last);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestVideoView test;
    // The result is the number of failed tests, so the exit status is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videoview.moc"
