/*
 * Drives the real app window against a server that misbehaves on request, and judges the result by
 * what the QML items report. A test sets the server's routes first and then opens the window,
 * because opening the Workshop is what starts the first feed load. Both tests share one server for
 * the whole run, while the stored record and the window are made anew for each test. The outcomes
 * arrive through the event loop, so they are polled with a time limit instead of being read once.
 */
#include "app/session/session.h"
#include "app/skins/posternetwork.h"
#include "tests/support/appwindow.h"
#include "tests/support/hostileserver.h"
#include "tests/ui/uitest.h"
#include "tests/ui/uiwindow.h"
#include "tests/session/sessionwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

using Mode = HostileServer::Mode;

// The Workshop tab in the real window against a hostile service: an endless feed ends in the
// error block with "Try again" while the window keeps drawing and memory stays bounded; when
// most posters of the feed stall, the others still load and the stalled tiles show their fill.
class TestWorkshopHostile : public QObject, public AppWindowFixture
{
    Q_OBJECT

    HostileServer m_server;

    // Each wait guards the next step: the tab bar must exist before its index can be set, and the
    // Workshop view before a test looks inside it. QTRY_VERIFY returns only from this helper when
    // it fails, so the caller still runs on.
    void openWorkshop()
    {
        openWindow(QSize(1400, 1150));
        QTRY_VERIFY(find("mainTabBar"));
        find("mainTabBar")->setProperty("currentIndex", 2);
        QTRY_VERIFY(find("workshopView"));
    }

    // The poster picture of the tile in `row`: Image.Ready (1) once it shows, Error (3) for its
    // fill.
    [[nodiscard]] int posterStatus(int row) const
    {
        // A missing card or picture gives -1, which is no Image status, so a polling caller simply
        // tries again until the delegate has been made.
        QQuickItem *card = find(QStringLiteral("workshopCard_%1").arg(row));
        if (!card)
            return -1;
        for (QQuickItem *item : card->findChildren<QQuickItem *>()) {
            if (item->inherits("QQuickImage"))
                return item->property("status").toInt();
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!m_server.origin().isEmpty());
        // The origin has to be in the environment before the service client first reads it, so it
        // is set here and not in a test.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_server.origin().toUtf8());
        qputenv("LUMAVESPER_BROWSER", "true");
        qputenv("LUMAVESPER_REDUCE_MOTION", "0");
        // A stalled poster is given up after 300 ms, which lets eight of them fail well inside the
        // 30-second waits below.
        PosterImageProvider::setStallTimeout(300);
    }

    void init()
    {
        UiTest::freshRecord();
        UiTest::signInRecord(QStringLiteral("tok"), QStringLiteral("ws@example.com"));
    }

    void cleanup() { closeWindow(); }

    void endlessFeedShowsTheError()
    {
        // The window first loads an empty feed normally. Only when that load has ended does the
        // route turn endless, so the error can come from nothing but the reload.
        m_server.setRoute("/api/workshop/feed",
                          HostileServer::route(Mode::Answer, "{\"skins\":[]}"));
        openWorkshop();
        QObject *state = find<QObject>("workshopState");
        QVERIFY(state);
        QTRY_VERIFY(!state->property("loading").toBool());
        m_server.setRoute("/api/workshop/feed",
                          HostileServer::route(Mode::Endless, "{\"id\":\"a\",\"title\":\"t\"},",
                                               "application/json", "{\"skins\":["));
        int frames = 0;
        connect(m_window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        // The peak must be reset before the reload, or it would still hold what starting the
        // window took. Where that can't be done, the growth is only logged.
        const bool canWatch = ProcessMemory::resetPeak();
        const qint64 start = ProcessMemory::current();
        QMetaObject::invokeMethod(state, "reload");
        QTRY_VERIFY_WITH_TIMEOUT(UiWindow::shown(find("errorBlock")), 20000);
        QCOMPARE(find("errorText")->property("text").toString(),
                 QString::fromUtf8("Couldn’t load the Workshop."));
        QVERIFY(UiWindow::shown(find("tryAgainButton")));
        // Still drawing: a frame asked for is drawn.
        const int before = frames;
        m_window->update();
        QTRY_VERIFY(frames > before);
        qInfo("peak memory grew by %lld KiB", (ProcessMemory::peak() - start) / 1024);
        // The limit is 40 MiB, or 41,943,040 bytes, above the memory in use just before the
        // reload.
        if (canWatch)
            QVERIFY(ProcessMemory::peak() - start < 40LL * 1024 * 1024);
    }

    void stalledPostersLeaveTheOthersLoading()
    {
        m_server.setRoute("/good.jpg",
                          HostileServer::route(
                              Mode::Answer,
                              [] {
            QFile file(QStringLiteral(LUMAVESPER_BIN_DIR
                                      "/../share/lumavesper-devservice/media/neon-tide.jpg"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                              }(),
                              "image/jpeg"));
        QJsonArray skins;
        constexpr int stalled = 8;
        constexpr int good = 4;
        // Rows 0 to 7 get a stalling route each, and rows 8 to 11 share the one good picture.
        for (int i = 0; i < stalled + good; ++i) {
            const QByteArray path =
                i < stalled ? "/stalled-" + QByteArray::number(i) + ".jpg" : "/good.jpg";
            if (i < stalled)
                m_server.setRoute(path, HostileServer::route(Mode::Stall));
            // The tile number in the query keeps the poster URLs distinct, so the four good tiles
            // don't all ask for the very same URL.
            skins.append(QJsonObject{
                {"id", QString::number(i)},
                {"title", QStringLiteral("Skin %1").arg(i)},
                {"creator", "ana"},
                {"posterUrl",
                 m_server.origin() + QString::fromLatin1(path) + "?tile=" + QString::number(i)}});
        }
        m_server.setRoute("/api/workshop/feed",
                          HostileServer::route(
                              Mode::Answer, QJsonDocument(QJsonObject{{"skins", skins}}).toJson()));
        openWorkshop();
        // The good rows come after all the stalled ones, so they show only if the stalled requests
        // don't hold up the rest.
        for (int row = stalled; row < stalled + good; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(posterStatus(row), 1, 30000);
        for (int row = 0; row < stalled; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(posterStatus(row), 3, 30000);
    }
};

LUMAVESPER_UI_TEST_MAIN(TestWorkshopHostile)
#include "tst_workshophostile.moc"
