#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/skins/skin.h"
#include "app/ui/startup.h"
#include "tests/support/appwindow.h"
#include "tests/ui/uitest.h"
#include "tests/ui/uiwindow.h"
#include "tests/session/sessionwait.h"

#include <QAccessible>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoro/QCoroTask>

// The Skins tab in the real window, against the local service and the real Secret Service, so
// that the host started by tools/browser-side reports into the same record. With
// LUMAVESPER_SHOTS_DIR set, the tab and the sheet are also saved there as PNGs.
class TestSkinsScreen : public QObject, public AppWindowFixture
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    static bool shown(QQuickItem *item) { return UiWindow::shown(item); }

    // Scrolls the tab so that the item is in view.
    void reveal(QQuickItem *item)
    {
        auto *flick = find("skinsScroll");
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", qBound(0.0, top - 40, most));
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        if (item->objectName().startsWith(QLatin1String("skinCard_")))
            reveal(item);
        UiWindow::click(m_window, item);
    }

    void shot(const QString &name, int settleMs = 450)
    {
        const QString dir = qEnvironmentVariable("LUMAVESPER_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(settleMs);
        QDir().mkpath(dir);
        m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Resizes the window and waits until the grid has its new columns.
    void resize(int width, int height)
    {
        m_window->resize(width, height);
        QTRY_COMPARE(m_window->width(), width);
        QTRY_COMPARE(m_window->height(), height);
        const int fit = qMax(1, (qMin(width, 900) - 36 + 12) / 162);
        const int tile =
            qFloor(qMin(260.0, (qMin(width, 900) - 36 - 12 * (fit - 1)) / double(fit)));
        QTRY_COMPARE(qRound(find("skinCard_night-sky")->width()), tile);
        QTest::qWait(50);
    }

    void openSkinsTab()
    {
        openWindow();
        QTRY_VERIFY(m_session->signedIn());
        QTRY_VERIFY(find("mainTabBar"));
        find("mainTabBar")->setProperty("currentIndex", 1);
        QTRY_VERIFY(shown(find("skinsView")));
    }

    QObject *sheet() const { return find<QObject>("skinDetailSheet"); }
    bool sheetOpen() const { return sheet() && sheet()->property("opened").toBool(); }

    void report(const QString &source)
    {
        QProcess exchange;
        exchange.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-browser-side"),
                       {QStringLiteral("--seen-now"), QStringLiteral("--on-chart-now"),
                        QStringLiteral("--source"), source});
        QVERIFY(exchange.waitForFinished(20000));
        QCOMPARE(exchange.exitStatus(), QProcess::NormalExit);
        QCOMPARE(exchange.exitCode(), 0);
    }

    // The live previews' web profile (this test does not link Qt WebEngine, so that it sees when
    // the app loads it).
    [[nodiscard]] static QObject *webProfile()
    {
        const QList<QObject *> children = qApp->findChildren<QObject *>();
        const auto it = std::find_if(children.cbegin(), children.cend(), [](QObject *child) {
            return child->inherits("QQuickWebEngineProfile");
        });
        return it == children.cend() ? nullptr : *it;
    }

    // The first tile's corners show the tab behind; see tileCornersWithoutALayer.
    void cornersShowTheTab()
    {
        QQuickItem *card = find("skinCard_night-sky");
        QVERIFY(card);
        reveal(card);
        QQuickItem *poster = nullptr;
        for (QQuickItem *item : card->findChildren<QQuickItem *>()) {
            QVERIFY2(!QQmlProperty::read(item, QStringLiteral("layer.enabled")).toBool(),
                     item->metaObject()->className());
            if (item->inherits("QQuickImage"))
                poster = item;
        }
        QVERIFY(poster);
        QTRY_COMPARE_WITH_TIMEOUT(poster->property("status").toInt(), 1, 20000); // Ready
        QVERIFY(poster->property("source").toUrl().toString().startsWith(u"image://poster/"));
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        QCOMPARE(poster->property("sourceSize").toSize(),
                 QSize(qCeil(card->width() * dpr), qCeil(card->height() * dpr)));
        QTest::qWait(200);

        const QImage frame = m_window->grabWindow();
        const auto at = [&](qreal x, qreal y) {
            const QPointF p = card->mapToScene(QPointF(x, y)) * dpr;
            return QColor(frame.pixel(qRound(p.x()), qRound(p.y())));
        };
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8
                && qAbs(a.blue() - b.blue()) <= 8;
        };
        const QColor behind = at(card->width() / 2, -4);
        const qreal w = card->width(), h = card->height();
        for (const QPointF corner :
             {QPointF(1, 1), QPointF(w - 2, 1), QPointF(1, h - 2), QPointF(w - 2, h - 2)})
            QVERIFY2(near(at(corner.x(), corner.y()), behind),
                     qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(!near(at(w / 2, h / 3), behind));
        // The rarity bar reaches the lower corners' arcs, not beyond.
        QVERIFY(!near(at(w / 2, h - 1.5), behind));
        QVERIFY(!near(at(16, h - 1.5), behind));
    }

    // A press on a tile loads the sheet's content and Qt WebEngine and starts the web engine
    // while the button is held, before the click opens the sheet; it opens nothing by itself
    // (a press dragged off the tile opens no sheet), and the click then opens the pressed skin.
    void pressReadiesTheSheet()
    {
        QVERIFY(!UiTest::libraryLoaded("libQt6WebEngineCore.so"));
        QQuickItem *tile = find("skinCard_nebula-drift");
        QVERIFY(tile);
        reveal(tile);
        QTRY_VERIFY(shown(tile));
        QObject *skins = find<QObject>("skinsState");
        QVERIFY(skins);
        const QPoint centre =
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY_WITH_TIMEOUT(UiTest::libraryLoaded("libQt6WebEngineCore.so"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(webProfile(), 20000);
        QCOMPARE(skins->property("open").toInt(), -1);
        QVERIFY(!sheet()->property("visible").toBool());
        QVERIFY(!find("liveSkinView"));
        // Released away from the tile (the tab scrolls with the drag): no click.
        const QPoint away = centre + QPoint(0, qRound(tile->height()) + 40);
        QTest::mouseMove(m_window, centre + QPoint(0, 20));
        QTest::mouseMove(m_window, away);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, away);
        QCOMPARE(skins->property("open").toInt(), -1);
        QVERIFY(!sheet()->property("visible").toBool());

        QObject *flick = find<QObject>("skinsScroll");
        QTRY_VERIFY(!flick->property("moving").toBool());
        reveal(tile);
        QTRY_VERIFY(shown(tile));
        const QPoint at =
            tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        QTRY_VERIFY(sheetOpen());
        QCOMPARE(find<QObject>("skinDetailState")->property("skinId").toString(), "nebula-drift");
        QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("useOnChartButton"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
        qputenv("LUMAVESPER_BROWSER", "true");
        qputenv("LUMAVESPER_REDUCE_MOTION", "0");
        SharedState::setKeychain(nullptr);
        SharedState::save(SharedState::Record(QJsonObject{{"probe", 1}}));
        QVERIFY2(SharedState::load().value("probe").toInt() == 1,
                 "the Secret Service must be reachable");
    }

    void init()
    {
        SharedState::save(SharedState::Record());
        const QString token = UiTest::tokenFor(*m_service, "skins@example.com");
        QVERIFY(!token.isEmpty());
        UiTest::signInRecord(token, "skins@example.com");
    }

    void cleanup() { closeWindow(); }

    // One section per rarity that has skins, in order; the tiles adapt between 150 and 260
    // points, 12 apart.
    void sectionsAndGrid()
    {
        openSkinsTab();
        // The web engine is loaded and starts with the first sheet, not with the tab.
        QVERIFY(!UiTest::libraryLoaded("libQt6WebEngineCore.so"));
        QVERIFY(!webProfile());
        for (const QString &rarity : Skin::rarities())
            QVERIFY2(find("skinSection_" + rarity), qPrintable(rarity));
        QVERIFY(!find("skinSection_founder"));
        QVERIFY(!find("skinCard_founders-halo"));

        struct Size {
            int width, height, columns;
        };
        for (const Size size : {Size{560, 760, 3}, Size{1200, 900, 5}, Size{480, 640, 2}}) {
            resize(size.width, size.height);
            QQuickItem *first = find("skinCard_night-sky");
            QQuickItem *second = find("skinCard_ember-glow");
            QCOMPARE(qRound(first->width()),
                     qFloor((qMin(size.width, 900) - 36 - 12 * (size.columns - 1))
                            / double(size.columns)));
            QVERIFY(first->width() >= 150 && first->width() <= 260);
            QCOMPARE(qRound(first->height()), qRound(first->width() / 1.6));
            QCOMPARE(second->x() - first->x() - first->width(), 12.0);
            shot(QStringLiteral("skins-%1x%2").arg(size.width).arg(size.height), 900);
        }
        // Until a tile is pressed (in one function with the rest: each signs in afresh, and the
        // local service allows only a few codes per address at a time).
        pressReadiesTheSheet();
    }

    // A tile's rounded corners show the tab behind, at the bottom too, drawn without a layer:
    // the poster comes decoded at the tile's size in device pixels with its corners baked in.
    // (Both sizes in one function: each test function signs in afresh, and the local service
    // allows only a few codes per address at a time.)
    void tileCornersWithoutALayer()
    {
        openSkinsTab();
        for (const QSize size : {QSize(480, 640), QSize(1400, 1150)}) {
            resize(size.width(), size.height());
            shot(QStringLiteral("skins-tiles-%1x%2").arg(size.width()).arg(size.height()), 1500);
            cornersShowTheTab();
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The tile is one button "Name, Rarity"; Return, Space and the press action open its sheet,
    // Escape closes it.
    void tileByKeyboardAndAccessibility()
    {
        openSkinsTab();
        QQuickItem *tile = find("skinCard_night-sky");
        QVERIFY(tile);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tile);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), "Night Sky, Starter");
        QCOMPARE(iface->childCount(), 0);

        // Tab goes from the card's buttons to the first tile, Shift+Tab back.
        find("openMyMediaButton")->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(find("openMyMediaButton")->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("howItWorksButton"));
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_VERIFY(tile->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Tab);
        QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("skinCard_ember-glow"));
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QTRY_VERIFY(tile->hasActiveFocus());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(m_window, key);
            QTRY_VERIFY(sheetOpen());
            QCOMPARE(find<QObject>("skinDetailState")->property("skinId").toString(), "night-sky");
            QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("useOnChartButton"));
            QTest::keyClick(m_window, Qt::Key_Tab);
            QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("sheetLeadingButton"));
            QTest::keyClick(m_window, Qt::Key_Tab);
            QTRY_COMPARE(m_window->activeFocusItem()->objectName(), QString("useOnChartButton"));
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!sheetOpen());
            QTRY_VERIFY(!sheet()->property("visible").toBool());
            tile->forceActiveFocus(Qt::TabFocusReason);
        }
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(sheetOpen());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen());
    }

    // "Use on my chart": NEXT at once; the extension's report: ON CHART and "On your chart now".
    void useOnMyChart()
    {
        openSkinsTab();
        resize(1200, 900);
        QQuickItem *tile = find("skinCard_nebula-drift");
        QVERIFY(tile);
        QCOMPARE(tile->property("badge").toString(), QString());
        click(tile);
        QTRY_VERIFY(sheetOpen());
        QQuickItem *live = find("liveSkinView");
        QVERIFY(live);
        QVERIFY(live->property("live").toBool());
        auto *web = live->property("web").value<QQuickItem *>();
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool(), 30000);
        QVERIFY(UiTest::libraryLoaded("libQt6WebEngineCore.so"));
        QVERIFY(webProfile());
        QCOMPARE(web->property("skinId").toString(), "nebula-drift");
        QQuickItem *use = find("useOnChartButton");
        QCOMPARE(use->property("text").toString(), "Use on my chart");
        QVERIFY(!find("sentLabel")->isVisible());
        shot("skin-detail-live", 1500);
        if (!qEnvironmentVariableIsEmpty("LUMAVESPER_SHOTS_DIR")) {
            for (const QSize size : {QSize(480, 640), QSize(1400, 1150)}) {
                resize(size.width(), size.height());
                shot(QStringLiteral("skin-detail-live-%1x%2").arg(size.width()).arg(size.height()),
                     1500);
            }
            resize(1200, 900);
        }

        click(use);
        QTRY_COMPARE(tile->property("badge").toString(), "NEXT");
        QTRY_VERIFY(find("sentLabel")->isVisible());
        QCOMPARE(use->property("text").toString(), "Show my chart");
        QCOMPARE(find("sentLabelText")->property("text").toString(),
                 QString("Sent to %1. It goes on your chart the moment TradingView is in front.")
                     .arg(BrowserInfo().name()));
        shot("skin-detail-sent");

        report("scene:nebula-drift");
        QTRY_COMPARE_WITH_TIMEOUT(tile->property("badge").toString(), QString("ON CHART"), 20000);
        QQuickItem *onChart = find("onChartNowButton");
        QTRY_VERIFY(onChart->isVisible());
        QVERIFY(!onChart->isEnabled());
        QCOMPARE(onChart->property("text").toString(), "On your chart now");
        QVERIFY(!use->isVisible());
        shot("skin-detail-on-chart", 800);

        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!sheetOpen());
        // One tile of each badge.
        LVTest::wait(m_session->sendPick("scene", "pulse"));
        QCOMPARE(find("skinCard_pulse")->property("badge").toString(), "NEXT");
        QCOMPARE(tile->property("badge").toString(), "ON CHART");
        QCOMPARE(find("skinCard_night-sky")->property("badge").toString(), QString());
        QTRY_VERIFY(!sheet()->property("visible").toBool());
        reveal(find("skinSection_rare"));
        shot("skins-badges", 900);

        // Reopened while pending: the label shows, the button reads "Use on my chart".
        click(find("skinCard_pulse"));
        QTRY_VERIFY(sheetOpen());
        QTRY_VERIFY(find("sentLabel")->isVisible());
        QCOMPARE(find("useOnChartButton")->property("text").toString(), "Use on my chart");
    }

    // "How it works" gives way to the three steps, for good.
    void howItWorks()
    {
        openSkinsTab();
        QQuickItem *how = find("howItWorksButton");
        QVERIFY(shown(how));
        QVERIFY(!find("mediaSteps")->isVisible());
        click(how);
        QTRY_VERIFY(find("mediaSteps")->isVisible());
        QVERIFY(!how->isVisible());
        shot("skins-how-it-works", 900);
    }
};

LUMAVESPER_UI_TEST_MAIN(TestSkinsScreen)
#include "tst_skinsscreen.moc"
