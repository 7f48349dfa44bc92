/*
 * Checks the Workshop's state objects without a window: the feed model by its signals and roles,
 * the screen state by its loads, and the detail state by its likes and its chart button. All tests
 * share one local service and one signed-up account, while the record and the service's faults are
 * cleared before each test. A test that needs an account therefore writes the token into the
 * record before it makes its Session, or reloads the Session afterwards. Faults set on a route
 * make an answer late or failed, which opens the moment between request and answer to inspection.
 */
#include "app/session/session.h"
#include "app/ui/screens/workshop/workshopdetailstate.h"
#include "app/ui/screens/workshop/workshopfeedmodel.h"
#include "app/ui/screens/workshop/workshopstate.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <QCoro/QCoroTask>

namespace {

// The fields follow from the id, so expected texts can be worked out: skin("a", 3) has the title
// "A" and the creator "maker", and with 4 likes its accessible name is "A by maker, 4 likes".
WorkshopSkin skin(const QString &id, qint64 likes)
{
    WorkshopSkin s;
    s.id = id;
    s.title = id.toUpper();
    s.creator = QStringLiteral("maker");
    s.posterUrl = QStringLiteral("https://media.test/") + id + QStringLiteral(".jpg");
    s.likes = likes;
    return s;
}

} // namespace

// The Workshop's state objects: the feed model on its own, and the screen's and the sheet's
// operations against the local service.
class TestWorkshopState : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;
    // The account token from the sign-up. It outlives the record, which init() empties, so tests
    // write it back with signInRecord().
    QString m_token;

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY(m_service->isRunning());
        m_token = UiTest::tokenFor(*m_service, QStringLiteral("state@example.com"));
        QVERIFY(!m_token.isEmpty());
    }

    // A fault left by one test would otherwise answer the next test's requests, since the service
    // runs on between them.
    void init()
    {
        UiTest::freshRecord();
        m_service->clearFaults();
    }

    void modelUpdatesInPlace()
    {
        WorkshopFeedModel model;
        // The tester watches the model's signals throughout and turns a breach of the item model
        // contract into a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The id "a" stands in rows 0 and 2 on purpose: a feed may repeat a skin, and the model
        // must cope with that.
        model.setItems({skin("a", 3), skin("b", 0), skin("a", 9)});
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // The first "a" takes the count; both show the heart.
        model.recordLike("a", true, 4);
        QCOMPARE(model.data(model.index(0), WorkshopFeedModel::LikesRole).toLongLong(), 4);
        QCOMPARE(model.data(model.index(2), WorkshopFeedModel::LikesRole).toLongLong(), 9);
        QVERIFY(model.data(model.index(0), WorkshopFeedModel::LikedRole).toBool());
        QVERIFY(model.data(model.index(2), WorkshopFeedModel::LikedRole).toBool());
        QCOMPARE(model.data(model.index(0), WorkshopFeedModel::AccessibleNameRole).toString(),
                 QString("A by maker, 4 likes"));
        // One signal for each row with the id "a". Row 2 keeps its 9 likes, but its heart changed
        // too.
        QCOMPARE(changed.count(), 2);
        // An id not in the feed only changes the set.
        changed.clear();
        model.recordLike("zzz", true, 1);
        QCOMPARE(changed.count(), 0);
        QVERIFY(model.isLiked("zzz"));

        // The same skins again, one count changed: that row only, no reset.
        changed.clear();
        // Row 0 already shows 4 since recordLike(), and row 2 still has 9, so only row 1 differs,
        // going from 0 to 5.
        model.setItems({skin("a", 4), skin("b", 5), skin("a", 9)});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        // Other skins: a reset.
        model.setItems({skin("c", 1)});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        // A new liked set: only rows whose heart changed.
        changed.clear();
        // Until now "c" was not in the liked set, so its row changes once. Setting the same set
        // again must stay silent, which is why the count is still 1 afterwards.
        model.setLiked({"c"});
        QCOMPARE(changed.count(), 1);
        model.setLiked({"c"});
        QCOMPARE(changed.count(), 1);
    }

    // The column "loaded" says whether posterUrl() lets the address through. Only absolute http
    // and https addresses pass; local files, resources and relative paths come back as an empty
    // URL.
    void posterURLs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("https") << "https://media.test/a.jpg" << true;
        QTest::newRow("http") << "http://127.0.0.1:9/a.jpg" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("resource") << "qrc:/lumavesper/art/mark.svg" << false;
        QTest::newRow("relative") << "a.jpg" << false;
        QTest::newRow("empty") << "" << false;
    }
    void posterURLs()
    {
        QFETCH(QString, url);
        QFETCH(bool, loaded);
        QCOMPARE(!WorkshopFeedModel::posterUrl(url).isEmpty(), loaded);
    }

    void sortChangeSupersedesTheRunningLoad()
    {
        // The session reads its record asynchronously, so it has to be loaded before the state is
        // built on it.
        Session session;
        LVTest::wait(session.loaded());
        WorkshopState state;
        state.setSession(&session);
        // "top" answers late with one skin; "new" at once.
        LocalService::Fault late;
        late.status = 200;
        late.body =
            R"({"skins":[{"id":"late","title":"Late","creator":"x","posterUrl":"https://media.test/l.jpg"}]})";
        late.delayMs = 1200;
        // The fault serves a single request. The "top" load uses it up, and the "new" load that
        // follows gets the service's real feed of 14 skins.
        late.times = 1;
        m_service->setFault("/api/workshop/feed", late);
        state.reload();
        QTRY_VERIFY(state.busy());
        // Without this pause the "new" request could reach the service first and take the one-time
        // fault meant for "top".
        QTest::qWait(200); // the "top" request is at the service
        // Changing the sort starts a load by itself, so no reload() follows.
        state.setSort("new");
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        QCOMPARE(state.feed()->rowCount(), 14);
        QCOMPARE(state.feed()->items().first().id, QString("rose-quartz-drift"));
        // The late answer arrives and changes nothing.
        QTest::qWait(1500);
        QCOMPARE(state.feed()->items().first().id, QString("rose-quartz-drift"));
        QVERIFY(!state.busy());
        QCOMPARE(state.body(), WorkshopState::Body::Grid);
    }

    void failedReloadKeepsTheGrid()
    {
        Session session;
        LVTest::wait(session.loaded());
        WorkshopState state;
        state.setSession(&session);
        // A good load comes first, because the grid can only be kept if there is one.
        state.reload();
        QTRY_COMPARE(state.feed()->rowCount(), 14);
        QTRY_VERIFY(!state.busy());
        LocalService::Fault down;
        down.status = 500;
        down.body = "{}";
        m_service->setFault("/api/workshop/feed", down);
        state.reload();
        // The error is set and yet the body stays Grid: a failed reload reports its message beside
        // the 14 skins it already has.
        QTRY_VERIFY(state.hasError());
        QTRY_VERIFY(!state.busy());
        QCOMPARE(state.error(), QString::fromUtf8("Couldn’t load the Workshop."));
        QCOMPARE(state.feed()->rowCount(), 14);
        QCOMPARE(state.body(), WorkshopState::Body::Grid);
    }

    void likedSetOnlyWhileSignedIn()
    {
        // Liked while signed in elsewhere.
        QCOMPARE(
            m_service
                ->request("POST", "/api/workshop/tiny-comet/like",
                          QJsonDocument(QJsonObject{{"account", m_token}, {"like", true}}).toJson(),
                          {{"content-type", "application/json"}})
                .first,
            200);
        Session session;
        LVTest::wait(session.loaded());
        WorkshopState state;
        state.setSession(&session);
        state.reload();
        QTRY_COMPARE(state.feed()->rowCount(), 14);
        QTRY_VERIFY(!state.busy());
        // The service knows of the like, but this load ran signed out and so fetched no liked set.
        QVERIFY(!state.feed()->isLiked("tiny-comet"));
        // Writing the record does not change a Session that is already loaded. It takes
        // session.reload() to pick up the account.
        UiTest::signInRecord(m_token, "state@example.com");
        QCoro::waitFor(session.reload());
        QVERIFY(session.signedIn());
        QVERIFY(!state.feed()->isLiked("tiny-comet")); // not until the next load
        state.reload();
        QTRY_VERIFY(state.feed()->isLiked("tiny-comet"));
        // Signing out keeps the hearts.
        LVTest::wait(session.signOut());
        state.reload();
        QTRY_VERIFY(!state.busy());
        QVERIFY(state.feed()->isLiked("tiny-comet"));
        // Takes the like back at the service, which the later tests share.
        m_service->request(
            "POST", "/api/workshop/tiny-comet/like",
            QJsonDocument(QJsonObject{{"account", m_token}, {"like", false}}).toJson(),
            {{"content-type", "application/json"}});
    }

    void likeNeverBelowZero()
    {
        UiTest::signInRecord(m_token, "state@example.com");
        Session session;
        LVTest::wait(session.loaded());
        WorkshopDetailState detail;
        detail.setSession(&session);
        // The item is set first, and the heart and count are then put on top of it.
        detail.setItem(skin("rose-quartz-drift", 0));
        // A stale count: liked, but 0 shown. Unliking shows 0, not -1.
        detail.setLiked(true);
        detail.setLikes(0);
        LocalService::Fault fail;
        fail.status = 500;
        fail.body = R"({"error":"Nope."})";
        // The delay leaves time to see the state straight after the toggle, before the failure
        // undoes it.
        fail.delayMs = 300;
        m_service->setFault("/api/workshop/rose-quartz-drift/like", fail);
        // The like signal reports confirmed changes only, so it must not come at all when the
        // request fails.
        QSignalSpy confirmed(&detail, &WorkshopDetailState::like);
        // The toggle shows its result before the answer. Here 0 - 1 is held at 0, and the undo
        // then adds 1 to the shown 0 and ends at 1, not at the count from before.
        detail.toggleLike();
        QVERIFY(!detail.liked());
        QCOMPARE(detail.likes(), 0);
        // Failed: the heart comes back and the count is undone on what it is now (0 + 1).
        QTRY_COMPARE(detail.note(), QString("Nope."));
        QVERIFY(detail.liked());
        QCOMPARE(detail.likes(), 1);
        QCOMPARE(confirmed.count(), 0);
    }

    void overlappingLikesApplyInArrivalOrder()
    {
        UiTest::signInRecord(m_token, "state@example.com");
        Session session;
        LVTest::wait(session.loaded());
        WorkshopDetailState detail;
        detail.setSession(&session);
        detail.setItem(skin("moss-signal", 17));
        detail.setLikes(17);
        QSignalSpy confirmed(&detail, &WorkshopDetailState::like);
        detail.toggleLike(); // like: 18 at once
        QCOMPARE(detail.likes(), 18);
        detail.toggleLike(); // unlike: 17 at once
        QCOMPARE(detail.likes(), 17);
        // Both answers are awaited, because the second toggle neither cancels nor replaces the
        // first request.
        QTRY_COMPARE(confirmed.count(), 2);
        // The two requests travel side by side, so either answer may come last: whichever
        // does stands.
        const bool lastLiked = confirmed.last().at(1).toBool();
        // Argument 1 of the signal is the liked state and argument 2 the count. If the unlike
        // arrives last they are false and 17, otherwise true and 18.
        QCOMPARE(confirmed.last().at(2).toLongLong(), lastLiked ? 18 : 17);
        QCOMPARE(detail.liked(), lastLiked);
        QCOMPARE(detail.likes(), lastLiked ? 18 : 17);
        // The two confirmations must be of opposite kinds, which shows that each request was
        // answered once.
        QCOMPARE(confirmed.first().at(1).toBool(), !lastLiked);
    }

    void chartButtonTitles()
    {
        Session session;
        LVTest::wait(session.loaded());
        WorkshopDetailState detail;
        detail.setSession(&session);
        detail.setItem(skin("glacier-hum", 95));
        QCOMPARE(detail.chartButtonTitle(), QString("Use on my chart"));
        QVERIFY(!detail.onChart());
        // The browser is a command that does nothing here.
        qputenv("LUMAVESPER_BROWSER", "true");
        // The button's title changes at once, but the pending pick reaches the session later and
        // is therefore polled.
        detail.useOnChart();
        QVERIFY(detail.sent());
        QCOMPARE(detail.chartButtonTitle(), QString("Show my chart"));
        QTRY_VERIFY(session.isPendingPick("workshop", "glacier-hum"));
        // The extension reports it on the chart.
        UiTest::writeRecord([](SharedState::Record &r) {
            r.insert("extSource", QJsonObject{{"kind", "workshop"}, {"id", "glacier-hum"}});
        });
        QSignalSpy onChart(&detail, &WorkshopDetailState::onChartChanged);
        QCoro::waitFor(session.reload());
        QVERIFY(detail.onChart());
        QVERIFY(!onChart.isEmpty());
        QCOMPARE(detail.chartButtonTitle(), QString("On your chart now"));
    }
};

// The macro also writes main(), so this test builds as a program of its own.
LUMAVESPER_UI_TEST_MAIN(TestWorkshopState)

#include "tst_workshopstate.moc"
