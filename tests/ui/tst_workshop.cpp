#include "app/session/session.h"
#include "app/ui/screens/workshop/workshopdetailstate.h"
#include "app/ui/screens/workshop/workshopstate.h"
#include "tests/support/appwindow.h"
#include "tests/ui/uitest.h"
#include "tests/ui/uiwindow.h"
#include "tests/session/sessionwait.h"

#include <QAccessible>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

// The Workshop tab and its detail sheet in the real window against the local service. With
// LUMAVESPER_SHOTS_DIR set, each state is also saved there as a PNG.
class TestWorkshop : public QObject, public AppWindowFixture
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;
    QString m_token;

    static bool shown(QQuickItem *item) { return UiWindow::shown(item); }

    void click(QQuickItem *item) { UiWindow::click(m_window, item); }

    // The accessible element of an item, and its press action.
    static QAccessibleInterface *accessible(QQuickItem *item)
    {
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }
    static void press(QQuickItem *item)
    {
        QAccessibleInterface *iface = accessible(item);
        QVERIFY(iface);
        QVERIFY(iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("LUMAVESPER_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(600);
        QDir().mkpath(dir);
        m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Opens the app on the Workshop tab.
    void openWorkshop(QSize size = {560, 760})
    {
        UiTest::signInRecord(m_token, QStringLiteral("ws@example.com"));
        openWindow(size);
        QTRY_VERIFY(find("mainTabBar"));
        find("mainTabBar")->setProperty("currentIndex", 2);
        QTRY_VERIFY(find("workshopView"));
    }

    [[nodiscard]] WorkshopState *state() const { return find<WorkshopState>("workshopState"); }
    [[nodiscard]] QQuickItem *card(int row) const
    {
        return find(QStringLiteral("workshopCard_%1").arg(row));
    }
    [[nodiscard]] int rowOf(const QString &id) const
    {
        const auto &items = state()->feed()->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].id == id)
                return i;
        }
        return -1;
    }

    void openSheet(int row)
    {
        QQuickItem *grid = find("workshopGrid");
        QVERIFY(grid);
        QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, row),
                                  Q_ARG(int, 2)); // Contain
        QTRY_VERIFY(card(row));
        click(card(row));
        QTRY_VERIFY(find<WorkshopDetailState>("workshopDetailState"));
        QTRY_VERIFY(shown(find("chartButton")));
        QTRY_VERIFY(find<QObject>("workshopSheet")->property("opacity").toDouble() > 0.99);
    }
    // Opens the midnight-koi sheet at `size` with its loop kept on its way (for longer than a
    // test takes), so the poster is what the sheet shows.
    void openPosterSheet(QSize size)
    {
        LocalService::Fault slow;
        slow.status = 200;
        slow.body = "not a video";
        slow.contentType = "video/webm";
        slow.delayMs = 20000;
        slow.times = -1;
        m_service->setFault("/media/midnight-koi.webm", slow);
        openWorkshop(size);
        QTRY_VERIFY(card(0));
        openSheet(rowOf("midnight-koi"));
    }
    [[nodiscard]] WorkshopDetailState *detail() const
    {
        return find<WorkshopDetailState>("workshopDetailState");
    }

    // The open sheet's loop player (a QMediaPlayer, read through its properties: this test does
    // not link Qt Multimedia, so that it sees when the app loads it); null while there is none.
    [[nodiscard]] QObject *player() const
    {
        QObject *layer = find<QObject>("videoLayer");
        QObject *view = layer ? layer->property("item").value<QObject *>() : nullptr;
        return view ? view->property("player").value<QObject *>() : nullptr;
    }
    // QMediaPlayer::PlayingState.
    static constexpr int kPlaying = 1;
    [[nodiscard]] static bool playing(const QObject *player)
    {
        return player && player->property("playbackState").toInt() == kPlaying;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY(m_service->isRunning());
        qputenv("LUMAVESPER_BROWSER", "true");
        qputenv("LUMAVESPER_REDUCE_MOTION", "0");
        m_token = UiTest::tokenFor(*m_service, QStringLiteral("ws@example.com"));
        QVERIFY(!m_token.isEmpty());
    }

    void init()
    {
        // Any QML or Qt warning fails the test, except Qt's own note when the local service
        // closes a kept-alive connection under a poster request (harmless, retried by Qt).
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("^(?!QNativeSocketEngine::write\\(\\) was called on "
                                              "an uninitialized socket device).*")));
        UiTest::freshRecord();
        m_service->clearFaults();
    }

    void cleanup() { closeWindow(); }

    // First, while this process has opened no sheet yet.
    void multimediaComesWithTheFirstSheet()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        QVERIFY(!UiTest::libraryLoaded("libQt6Multimedia.so"));
        openSheet(0);
        QTRY_VERIFY(detail());
        QVERIFY(UiTest::libraryLoaded("libQt6Multimedia.so"));
    }

    void placeholdersThenTiles()
    {
        // The feed answers late, so the placeholders are seen.
        LocalService::Fault slow;
        slow.status = 200;
        const auto [status, feed] = m_service->request("GET", "/api/workshop/feed?sort=top");
        QCOMPARE(status, 200);
        slow.body = feed;
        slow.delayMs = 1500;
        slow.times = 1;
        m_service->setFault("/api/workshop/feed", slow);
        openWorkshop();
        QTRY_VERIFY(shown(find("placeholders")));
        QCOMPARE(state()->body(), WorkshopState::Body::Placeholders);
        QCOMPARE(find("placeholders")->childItems().size(), 6);
        shot("workshop-placeholders");
        QTRY_VERIFY(card(0));
        QTRY_VERIFY(!find("placeholders")->isVisible());
        QCOMPARE(state()->feed()->rowCount(), 14);
        QCOMPARE(card(0)->property("title").toString(), QString("Neon Tide"));
        QCOMPARE(card(0)->property("quality").toString(), QString::fromUtf8("4K"));
        QCOMPARE(find("submitLink")->property("text").toString(),
                 QString("Submit your own skin on 127.0.0.1"));
        shot("workshop-grid-560");
        // 524 points of column hold three columns.
        const qreal w0 = card(0)->width();
        QVERIFY(w0 >= 160 && w0 <= 280);
        QCOMPARE(qRound(card(1)->mapToScene({0, 0}).x() - card(0)->mapToScene({0, 0}).x()),
                 qRound(w0 + 12));
        QCOMPARE(card(3)->mapToScene({0, 0}).x(), card(0)->mapToScene({0, 0}).x());

        m_window->resize(1200, 900);
        QTRY_COMPARE(m_window->width(), 1200);
        // A 900-point column: five columns, centred.
        QTRY_VERIFY(card(5) && card(5)->mapToScene({0, 0}).x() == card(0)->mapToScene({0, 0}).x());
        const qreal left = card(0)->mapToScene({0, 0}).x();
        const qreal right = card(4)->mapToScene({card(4)->width(), 0}).x();
        QVERIFY(right - left <= 900);
        QVERIFY(qAbs((left + right) / 2 - 600) <= 1);
        shot("workshop-grid-1200");
    }

    void tileReadsAsOneButton()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        QAccessibleInterface *iface = accessible(card(0));
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QString("Neon Tide by marlowe, 412 likes"));
        // Its press action opens the sheet.
        press(card(0));
        QTRY_VERIFY(detail());
        QCOMPARE(detail()->title(), QString("Neon Tide"));
    }

    void tilesByKeyboard()
    {
        openWorkshop();
        QTRY_VERIFY(card(1));
        QTRY_VERIFY(!state()->busy());
        // From the sort control, Tab reaches the refresh button, then the tiles; Return opens
        // one, Escape closes it.
        find("sortSegment_new")->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(find("refreshButton")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(card(0)->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(card(1)->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(detail());
        QCOMPARE(detail()->title(), QString("Ember Veil"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!detail());
        // The last tile hands on to the submission link, and back.
        QQuickItem *grid = find("workshopGrid");
        QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, 13), Q_ARG(int, 2));
        QTRY_VERIFY(card(13));
        card(13)->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(find("submitLink")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(card(13)->hasActiveFocus());
    }

    void sortChangeKeepsTilesUntilTheNewFeed()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        QCOMPARE(card(0)->property("title").toString(), QString("Neon Tide"));
        const auto [status, feed] = m_service->request("GET", "/api/workshop/feed?sort=new");
        QCOMPARE(status, 200);
        LocalService::Fault slow;
        slow.status = 200;
        slow.body = feed;
        slow.delayMs = 1500;
        slow.times = 1;
        m_service->setFault("/api/workshop/feed", slow);
        // By keyboard: Tab to the "Newest" segment, Space.
        QQuickItem *newest = find("sortSegment_new");
        newest->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(state()->sort(), QString("new"));
        QVERIFY(state()->busy());
        // Old tiles stay while the new feed is on its way, under a turning spinner.
        QCOMPARE(card(0)->property("title").toString(), QString("Neon Tide"));
        QCOMPARE(state()->body(), WorkshopState::Body::Grid);
        QVERIFY(shown(find("reloadSpinner")));
        QCOMPARE(UiWindow::accessibleName(find("workshopGrid")), QString("Workshop"));
        QTRY_VERIFY(!state()->busy());
        QVERIFY(!find("reloadSpinner")->isVisible());
        QTRY_COMPARE(card(0)->property("title").toString(), QString("Rose Quartz Drift"));
        QCOMPARE(m_service->lastRequest()->target, QString("/api/workshop/likes"));
        // The accessible press action goes back.
        press(find("sortSegment_top"));
        QTRY_COMPARE(state()->sort(), QString("top"));
        QTRY_COMPARE(card(0)->property("title").toString(), QString("Neon Tide"));
    }

    void errorBlockAndTryAgain()
    {
        LocalService::Fault down;
        down.status = 503;
        down.body = "{}";
        down.times = 1;
        m_service->setFault("/api/workshop/feed", down);
        openWorkshop();
        QTRY_VERIFY(shown(find("errorBlock")));
        QCOMPARE(find("errorText")->property("text").toString(),
                 QString::fromUtf8("Couldn’t load the Workshop."));
        QVERIFY(!card(0));
        shot("workshop-error");
        // "Try again", by keyboard.
        find("tryAgainButton")->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(card(0));
        QVERIFY(!find("errorBlock")->isVisible());
    }

    // The refresh button reloads; a reload that fails over tiles says so, tiles kept, with a
    // way to try again.
    void failedReloadOverTilesSaysSo()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        QTRY_VERIFY(!state()->busy());
        LocalService::Fault down;
        down.status = 503;
        down.body = "{}";
        down.times = 1;
        m_service->setFault("/api/workshop/feed", down);
        press(find("refreshButton"));
        QTRY_VERIFY(shown(find("reloadError")));
        QVERIFY(card(0) && shown(card(0)));
        QVERIFY(!find("errorBlock")->isVisible());
        shot("workshop-reload-error");
        find("reloadTryAgainButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!find("reloadError")->isVisible());
        QTRY_VERIFY(!state()->busy());
        QVERIFY(!state()->hasError());
        QVERIFY(shown(card(0)));
    }

    // The sort chosen is the one the next window opens with.
    void sortIsRemembered()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        press(find("sortSegment_new"));
        QTRY_COMPARE(state()->sort(), QString("new"));
        QTRY_VERIFY(!state()->busy());
        cleanup();
        openWorkshop();
        QTRY_VERIFY(state());
        QCOMPARE(state()->sort(), QString("new"));
        QTRY_VERIFY(card(0));
        QTRY_COMPARE(card(0)->property("title").toString(), QString("Rose Quartz Drift"));
    }

    void refreshByKeyReloads()
    {
        openWorkshop();
        if (!UiWindow::keyboardReaches(m_window))
            QSKIP("no window has the keyboard here (a compositor without a seat)");
        QTRY_VERIFY(card(0));
        QTRY_VERIFY(!state()->busy());
        QSignalSpy loaded(state(), &WorkshopState::loaded);
        QTest::keyClick(m_window, Qt::Key_F5);
        QTRY_COMPARE(loaded.count(), 1);
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(loaded.count(), 2);
    }

    void likeFailsThenIsConfirmed()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        const int row = rowOf("rose-quartz-drift"); // 0 likes
        QVERIFY(row >= 0);
        openSheet(row);
        QCOMPARE(detail()->likes(), 0);
        QVERIFY(!detail()->liked());
        QAccessibleInterface *likeIface = accessible(find("likeButton"));
        QCOMPARE(likeIface->text(QAccessible::Name), QString("Like"));

        LocalService::Fault fail;
        fail.status = 500;
        fail.body = R"({"error":"Likes are resting."})";
        fail.delayMs = 600;
        fail.times = 1;
        m_service->setFault("/api/workshop/rose-quartz-drift/like", fail);
        click(find("likeButton"));
        // At once: a filled heart and 1.
        QTRY_VERIFY(detail()->liked());
        QCOMPARE(detail()->likes(), 1);
        // Then back, with the service's message.
        QTRY_VERIFY(!detail()->liked());
        QCOMPARE(detail()->likes(), 0);
        QTRY_COMPARE(find("noteText")->property("text").toString(), QString("Likes are resting."));
        QVERIFY(!card(row)->property("liked").toBool());

        // By the accessible press action this time; confirmed, the tile follows.
        press(find("likeButton"));
        QTRY_VERIFY(detail()->liked());
        QTRY_COMPARE(card(row)->property("likes").toInt(), 1);
        QVERIFY(card(row)->property("liked").toBool());
        QCOMPARE(accessible(find("likeButton"))->text(QAccessible::Name), QString("Unlike"));
        QCOMPARE(accessible(card(row))->text(QAccessible::Name),
                 QString("Rose Quartz Drift by noor_av, 1 likes"));
        // Unliked again, back to 0 on the tile.
        click(find("likeButton"));
        QTRY_COMPARE(card(row)->property("likes").toInt(), 0);
        QVERIFY(!card(row)->property("liked").toBool());
    }

    void videoPlaysBehindTheCandlesAndStopsWithTheSheet()
    {
        openWorkshop();
        if (!UiWindow::keyboardReaches(m_window))
            QSKIP("no window has the keyboard here (a compositor without a seat)");
        QTRY_VERIFY(card(0));
        const int row = rowOf("midnight-koi");
        openSheet(row);
        QTRY_VERIFY(player());
        QPointer<QObject> first = player();
        // The URL came from the item request, not from the feed (which has none).
        QVERIFY(state()->feed()->items()[row].videoUrl == std::nullopt);
        QTRY_COMPARE(first->property("source").toUrl().path(), QString("/media/midnight-koi.webm"));
        QTRY_VERIFY(playing(first));
        shot("workshop-detail-video");
        // Closing stops the loop.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!detail());
        QTRY_VERIFY(!playing(first));
        // Reopening starts a fresh player.
        openSheet(row);
        QTRY_VERIFY(player());
        QVERIFY(player() != first.data());
        QTRY_VERIFY(playing(player()));
    }

    // The sheet's poster is decoded near the size it is shown at (in device pixels), not at the
    // file's own size, and still fills its area.
    void sheetPosterDecodedNearItsSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("480x640") << QSize(480, 640);
        QTest::newRow("1400x1150") << QSize(1400, 1150);
    }
    void sheetPosterDecodedNearItsSize()
    {
        QFETCH(QSize, size);
        openPosterSheet(size);
        QQuickItem *area = find("pictureArea");
        QVERIFY(area);
        QQuickItem *poster = nullptr;
        for (QQuickItem *item : area->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickImage"))
                poster = item;
        }
        QVERIFY(poster);
        QTRY_COMPARE_WITH_TIMEOUT(poster->property("status").toInt(), 1, 20000); // Ready
        // The poster alone in the picture (a loop's frames would differ between two shots).
        if (QQuickItem *video = find("videoLayer"))
            video->setVisible(false);
        shot(QStringLiteral("workshop-sheet-poster-%1x%2").arg(size.width()).arg(size.height()));
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        const QSize shown(qCeil(area->width() * dpr), qCeil(area->height() * dpr));
        const QSize asked = poster->property("sourceSize").toSize();
        QVERIFY2(asked.width() >= shown.width() && asked.width() < shown.width() + 64,
                 qPrintable(QString::number(asked.width())));
        QVERIFY2(asked.height() >= shown.height() && asked.height() < shown.height() + 64,
                 qPrintable(QString::number(asked.height())));
        // Decoded to cover what was asked (so cropped to fill the area), never enlarged past
        // the file: smaller than the file wherever the area is.
        const QImage file(QStringLiteral(LUMAVESPER_BIN_DIR
                                         "/../share/lumavesper-devservice/media/midnight-koi.jpg"));
        QVERIFY(!file.isNull());
        const double factor = qMin(
            1.0,
            qMax(double(asked.width()) / file.width(), double(asked.height()) / file.height()));
        const QSize decoded(qRound(poster->property("implicitWidth").toReal()),
                            qRound(poster->property("implicitHeight").toReal()));
        const QSize expected = (QSizeF(file.size()) * factor).toSize();
        QVERIFY2(qAbs(decoded.width() - expected.width()) <= 1
                     && qAbs(decoded.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2, expected %3x%4")
                                .arg(decoded.width())
                                .arg(decoded.height())
                                .arg(expected.width())
                                .arg(expected.height())));
        m_service->clearFaults();
    }

    // While a loop's first fetch is on its way, the poster says a video is coming; a loop that
    // cannot be played takes the note away again.
    void videoComingOverThePoster()
    {
        LocalService::Fault slow;
        slow.status = 200;
        slow.body = "not a video";
        slow.contentType = "video/webm";
        slow.delayMs = 4000;
        slow.times = -1;
        m_service->setFault("/media/midnight-koi.webm", slow);
        openWorkshop();
        QTRY_VERIFY(card(0));
        openSheet(rowOf("midnight-koi"));
        QTRY_VERIFY(player());
        QTRY_VERIFY(shown(find("videoComing")));
        QCOMPARE(UiWindow::accessibleName(find("videoComing")), QString::fromUtf8("Video coming…"));
        shot("workshop-video-coming");
        QTRY_VERIFY_WITH_TIMEOUT(!find("videoComing")->isVisible(), 30000);
        m_service->clearFaults();
    }

    // While a frame of the loop is on show it covers the picture, so the black and the poster
    // under it are not drawn; once no frame is on show they are there again.
    void posterHiddenOnlyUnderAFrame()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        openSheet(rowOf("midnight-koi"));
        QQuickItem *poster = find("sheetPoster");
        QVERIFY(poster);
        QTRY_COMPARE_WITH_TIMEOUT(poster->property("status").toInt(), 1, 20000); // Ready
        QQuickItem *area = find("pictureArea");
        QVERIFY(area);
        const auto black = [&]() -> QQuickItem * {
            for (QQuickItem *item : area->childItems()) {
                if (item->inherits("QQuickRectangle")
                    && item->property("color").value<QColor>() == QColor(Qt::black))
                    return item;
            }
            return nullptr;
        };
        QVERIFY(black());
        QTRY_VERIFY_WITH_TIMEOUT(playing(player()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!poster->isVisible(), 20000);
        QVERIFY(!black()->isVisible());
        // The area shows the loop's frame, not the sheet's background through the gap.
        const QPoint inside =
            area->mapToScene(QPointF(area->width() - 8, area->height() - 8)).toPoint();
        const QColor sheetBackground = find<QObject>("workshopSheet")
                                           ->property("background")
                                           .value<QQuickItem *>()
                                           ->property("color")
                                           .value<QColor>();
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        QVERIFY(m_window->grabWindow().pixelColor(inside * dpr) != sheetBackground);
        // The loop goes (as when its source is taken away): nothing covers the poster any more.
        find("videoLayer")->setProperty("active", false);
        QTRY_VERIFY(poster->isVisible());
        QVERIFY(black()->isVisible());
    }

    // Under an open sheet the window is drawn around it only, yet nothing changes on screen:
    // around the sheet and in its rounded corners the dimmed window shows exactly as when the
    // whole of it is drawn (while the sheet is not yet opaque).
    void windowUnderTheSheetShowsAroundIt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("480x640") << QSize(480, 640);
        QTest::newRow("1400x1150") << QSize(1400, 1150);
    }
    void windowUnderTheSheetShowsAroundIt()
    {
        QFETCH(QSize, size);
        // No loop: its frames would differ between the two pictures.
        openPosterSheet(size);
        QQuickItem *poster = find("sheetPoster");
        QVERIFY(poster);
        QTRY_COMPARE_WITH_TIMEOUT(poster->property("status").toInt(), 1, 20000); // Ready
        if (QQuickItem *coming = find("videoComing"))
            coming->setVisible(false); // its spinner turns
        auto *sheet = find<QObject>("workshopSheet");
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::qWait(100);
        // Compared around the sheet and in its corners, outside its rounded shape: inside it, its
        // own opacity changes how its text and candles are drawn.
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        const QRect box(qRound(sheet->property("x").toReal() * dpr),
                        qRound(sheet->property("y").toReal() * dpr),
                        qRound(sheet->property("width").toReal() * dpr),
                        qRound(sheet->property("height").toReal() * dpr));
        const int corner = qFloor(4 * dpr);
        const auto inCorner = [&](int x, int y) {
            const bool side = x < box.left() + corner || x > box.right() - corner;
            const bool end = y < box.top() + corner || y > box.bottom() - corner;
            return side && end;
        };
        int compared = 0;
        // Pixels that differ between the two pictures; taken again while what lies under the
        // sheet still changes (a tile's poster arriving late on a busy machine).
        const auto differing = [&] {
            sheet->setProperty("opacity", 0.999);
            QTest::qWait(100);
            const QImage whole = m_window->grabWindow();
            sheet->setProperty("opacity", 1.0);
            QTest::qWait(100);
            const QImage around = m_window->grabWindow();
            if (around.size() != whole.size())
                return -1;
            compared = 0;
            int count = 0;
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    if (box.contains(x, y) && !inCorner(x, y))
                        continue;
                    ++compared;
                    const QColor a = whole.pixelColor(x, y);
                    const QColor b = around.pixelColor(x, y);
                    if (qAbs(a.red() - b.red()) > 1 || qAbs(a.green() - b.green()) > 1
                        || qAbs(a.blue() - b.blue()) > 1)
                        ++count;
                }
            }
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(differing(), 0, 15000);
        QVERIFY(compared > 16 * corner * corner);
        m_service->clearFaults();
    }

    void reportMenuSendsTheCode()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        openSheet(0);
        QQuickItem *report = find("reportButton");
        report->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Space);
        QObject *menu = find<QObject>("reportMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        const QStringList codes{"copyright", "nsfw", "violence", "hate", "spam", "other"};
        QStringList labels;
        for (const QString &code : codes) {
            QQuickItem *entry = find("reportReason_" + code);
            QVERIFY2(entry, qPrintable(code));
            labels << entry->property("text").toString();
        }
        QCOMPARE(labels,
                 QStringList({QString::fromUtf8("It’s someone else’s work"), "Sexual content",
                              "Violent or disturbing", "Hateful or harassing", "Spam or misleading",
                              "Something else"}));
        shot("workshop-report-menu");
        // Down to "Violent or disturbing", Return.
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(detail()->reported());
        const auto last = m_service->lastRequest();
        QCOMPARE(last->target, QString("/api/workshop/neon-tide/report"));
        QCOMPARE(last->json().value("reason").toString(), QString("violence"));
        QTRY_VERIFY(shown(find("reportedText")));
        QVERIFY(!find("reportButton")->isVisible());
        QCOMPARE(find("reportedText")->property("text").toString(),
                 QString::fromUtf8("Reported. Thanks, we’ll look."));
    }

    void reportReasonsByPressAction()
    {
        openWorkshop();
        QTRY_VERIFY(card(0));
        openSheet(1);
        press(find("reportButton"));
        QTRY_VERIFY(find<QObject>("reportMenu")->property("opened").toBool());
        press(find("reportReason_spam"));
        QTRY_VERIFY(detail()->reported());
        QCOMPARE(m_service->lastRequest()->json().value("reason").toString(), QString("spam"));
    }

    void signedOutSheet()
    {
        // The sheet on its own, signed out (the tabs are only shown when signed in).
        m_session = std::make_unique<Session>();
        LVTest::wait(m_session->loaded());
        m_engine = Startup::createEngine();
        m_engine->setInitialProperties({{"session", QVariant::fromValue(m_session.get())}});
        const QByteArray qml = R"(
            import QtQuick
            import Lumavesper.Ui
            import Lumavesper.Session
            Window {
                id: w
                required property Session session
                property var skin
                width: 560; height: 760; visible: true; color: Theme.background
                WorkshopDetail {
                    anchors.fill: parent
                    session: w.session
                    item: w.skin
                    initialLikes: 7
                }
            })";
        WorkshopSkin skin;
        skin.id = "midnight-koi";
        skin.title = "Midnight Koi";
        skin.creator = "marlowe";
        skin.posterUrl = m_service->origin() + "/media/midnight-koi.jpg";
        skin.videoUrl = m_service->origin() + "/media/midnight-koi.webm"; // never used
        m_engine->setInitialProperties({{"session", QVariant::fromValue(m_session.get())},
                                        {"skin", QVariant::fromValue(skin)}});
        m_engine->loadData(qml);
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(detail());
        click(find("likeButton"));
        QTRY_COMPARE(detail()->note(), QString("Sign in to like skins."));
        QCOMPARE(detail()->likes(), 7);
        QVERIFY(!detail()->liked());
        press(find("reportButton"));
        QTRY_VERIFY(find<QObject>("reportMenu")->property("opened").toBool());
        press(find("reportReason_other"));
        QTRY_COMPARE(detail()->note(), QString("Sign in to report a skin."));
        QVERIFY(!detail()->reported());
        QTRY_VERIFY(!find<QObject>("reportMenu")->property("opened").toBool());
        QVERIFY(find("reportButton")->isVisible());
        // "Use on my chart" works signed out.
        click(find("chartButton"));
        QTRY_VERIFY(detail()->sent());
        QCOMPARE(find("chartButton")->property("text").toString(), QString("Show my chart"));
        QVERIFY(shown(find("sentLabel")));
        QTRY_VERIFY(m_session->isPendingPick("workshop", "midnight-koi"));
        QTest::qWait(500);
        // The video never starts.
        QVERIFY(detail()->videoUrl().isEmpty());
        QVERIFY(!player());
    }
};

LUMAVESPER_UI_TEST_MAIN(TestWorkshop)

#include "tst_workshop.moc"
