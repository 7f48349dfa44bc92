/*
 * Checks the skin state objects against the real catalog and a live Session, without any QML.
 * Static section lists are compared first, then a SkinCatalogModel's rows, the open index, and
 * SkinDetailState. The session tests share one path: wait for the session to load, attach it to
 * the model or sheet, send a pick, then write the extension's report into the shared record and
 * reload. The state under test is expected to follow the session through its signals. The record
 * is the state these steps have in common, so it is renewed before each test.
 */
#include "app/session/session.h"
#include "app/skins/skin.h"
#include "app/ui/screens/skins/skincatalogmodel.h"
#include "app/ui/screens/skins/skindetailstate.h"
#include "app/ui/screens/skins/skinsstate.h"
#include "platform/keychain/memorykeychain.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QCoro/QCoroTask>

// The Skins tab's state: the sections of the catalog, one section's rows with their badges,
// and the detail sheet's label and button as the session moves.
class TestSkinsState : public QObject
{
    Q_OBJECT

    static int indexOf(const QString &id)
    {
        // Gives the position in the catalog, which is what setSkin() takes, or -1 for an unknown
        // id.
        const QList<Skin> &catalog = Skin::catalog();
        for (int i = 0; i < catalog.size(); ++i) {
            if (catalog[i].id == id)
                return i;
        }
        return -1;
    }

    // Writes the record only, standing in for the extension. The tests call session.reload()
    // afterwards so that a session already loaded picks the report up.
    static void reportShown(const QString &id)
    {
        UiTest::writeRecord([&](SharedState::Record &r) {
            r.insert("extSource", QJsonObject{{"kind", "scene"}, {"id", id}});
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LUMAVESPER_BROWSER", "true");
        // Keeps the later loops and index checks from running over an empty or cut-down catalog.
        QVERIFY(Skin::catalog().size() >= 14);
    }

    // Qt Test calls this before each test function, so a pick or report written by one test is not
    // carried into the next.
    void init() { UiTest::freshRecord(); }

    // A skin of another rarity word is in no section; every section keeps catalog order.
    void sections()
    {
        QCOMPARE(SkinsState::sections(),
                 (QStringList{"starter", "common", "rare", "epic", "legendary"}));
        // The result follows rarity rank, not list order: "epic" comes first in the input but
        // "starter" first in the output. "mythic" is dropped, and so are "common" and "rare",
        // which have no skin here.
        const QList<Skin> few{{"a", "A", "epic", "", ""},
                              {"b", "B", "mythic", "", ""},
                              {"c", "C", "starter", "", ""}};
        QCOMPARE(SkinCatalogModel::sections(few), (QStringList{"starter", "epic"}));
        QCOMPARE(SkinCatalogModel::sections({}), QStringList());

        int listed = 0;
        for (const QString &rarity : SkinsState::sections()) {
            SkinCatalogModel model;
            model.setRarity(rarity);
            QVERIFY(model.count() > 0);
            listed += model.count();
            // Starts below the first valid index so that catalog entry 0 passes. The strict
            // comparison also rules out the same entry appearing twice.
            int last = -1;
            for (int row = 0; row < model.count(); ++row) {
                const QModelIndex i = model.index(row);
                QCOMPARE(i.data(SkinCatalogModel::RarityRole).toString(), rarity);
                const int at = i.data(SkinCatalogModel::CatalogIndexRole).toInt();
                QVERIFY(at > last);
                last = at;
            }
            QCOMPARE(model.color(), Skin::rarityColor(rarity));
        }
        // No entry can be counted twice, since each row has its section's rarity and indexes rise
        // strictly. The sum therefore says that exactly one catalog entry is in no section: with
        // 14 entries, 13 would be listed.
        QCOMPARE(listed, Skin::catalog().size() - 1);
    }

    void rows()
    {
        Session session;
        LVTest::wait(session.loaded());
        SkinCatalogModel model;
        // Attached before the session and rarity are set, so the tester also watches the row
        // changes those two calls cause and reports any broken model rule as a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSession(&session);
        model.setRarity("legendary");
        QVERIFY(model.count() > 0);
        // A plain index, not a persistent one. It is read again after the pick and the reload,
        // which is valid only while the model updates rows in place instead of resetting.
        const QModelIndex first = model.index(0);
        // Row 0 of a section is generally not entry 0 of the catalog, so the expected values are
        // looked up through the row's own catalog index.
        const Skin &skin = Skin::catalog()[first.data(SkinCatalogModel::CatalogIndexRole).toInt()];
        QCOMPARE(first.data(SkinCatalogModel::NameRole).toString(), skin.name);
        QCOMPARE(first.data(SkinCatalogModel::RarityTitleRole).toString(), "Legendary");
        QCOMPARE(first.data(SkinCatalogModel::ColorRole).value<QColor>(), skin.rarityColor());
        QCOMPARE(first.data(SkinCatalogModel::PosterUrlRole).toUrl(), Skin::posterURL(skin.id));
        QCOMPARE(first.data(SkinListModel::IdRole).toString(), skin.id);
        QCOMPARE(first.data(SkinListModel::KindRole).toString(), "scene");
        // QML delegates reach roles by these names, so a renamed role would compile here and fail
        // only at run time.
        const QHash<int, QByteArray> roles = model.roleNames();
        for (const QByteArray name :
             {"name", "rarityTitle", "rarityColor", "posterUrl", "catalogIndex", "onChart", "next"})
            QVERIFY2(std::find(roles.begin(), roles.end(), name) != roles.end(), name.constData());

        // The badge roles follow the session, on the rows that changed.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        LVTest::wait(session.sendPick("scene", skin.id));
        QVERIFY(first.data(SkinListModel::NextRole).toBool());
        QVERIFY(!first.data(SkinListModel::OnChartRole).toBool());
        QVERIFY(!changed.isEmpty());
        // The first argument of dataChanged is the top-left index, so the last change must begin
        // at the picked row.
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
        // The report names the same skin that was picked, so after the reload the row trades its
        // next badge for the on-chart one.
        reportShown(skin.id);
        QCoro::waitFor(session.reload());
        QVERIFY(first.data(SkinListModel::OnChartRole).toBool());
        QVERIFY(!first.data(SkinListModel::NextRole).toBool());
        // A rarity outside the five sections still gets a title.
        QCOMPARE(SkinCatalogModel::rarityTitle("founder"), "Founder");
    }

    void openIndex()
    {
        SkinsState state;
        QSignalSpy spy(&state, &SkinsState::openChanged);
        QCOMPARE(state.open(), -1);
        state.setOpen(2);
        QCOMPARE(state.open(), 2);
        // The catalog's size is one past the last valid index, so it closes the sheet instead of
        // being stored. The two signals are -1 to 2 and 2 to -1.
        state.setOpen(Skin::catalog().size());
        QCOMPARE(state.open(), -1);
        QCOMPARE(spy.count(), 2);
    }

    // Use on my chart: sent and NEXT at once; a second press sends again; the extension's
    // report turns the button into the disabled "On your chart now" and hides the label.
    // A pick the locked store did not take: the sheet does not claim it was sent.
    void detailOnALockedStore()
    {
        // The test keeps its own reference so it can script the keychain's answers after handing
        // it over. It is installed before the session is built, so the session loads through it.
        auto keychain = std::make_shared<MemoryKeychain>();
        SharedState::setKeychain(keychain);
        Session session;
        LVTest::wait(session.loaded());
        SkinDetailState detail;
        detail.setSession(&session);
        detail.setSkin(indexOf("nebula-drift"));
        // Scripted after loading has finished, so the refusal meets the write that use() starts.
        // There is a single status, and the second press below goes through.
        keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        detail.use();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(session.storeLocked());
        QVERIFY(!detail.sent());
        QVERIFY(!detail.sentLabelShown());
        QCOMPARE(detail.action(), SkinDetailState::Action::UseOnChart);

        // Unlocked again, the same button sends it.
        detail.use();
        // sent() is expected as soon as use() returns, while next() is polled because the write
        // lands later.
        QVERIFY(detail.sent());
        QVERIFY(detail.sentLabelShown());
        QTRY_VERIFY(detail.next()); // landed
    }

    // Two sheets watch one session. sent() belongs to the sheet that was pressed, while next() and
    // onChart() come from the session, so the same pending pick shows a different button in each.
    void detailFollowsTheSession()
    {
        Session session;
        LVTest::wait(session.loaded());
        const int index = indexOf("nebula-drift");
        QVERIFY(index >= 0);
        SkinDetailState detail;
        detail.setSession(&session);
        detail.setSkin(index);
        QCOMPARE(detail.skinId(), "nebula-drift");
        QCOMPARE(detail.name(), "Nebula Drift");
        QCOMPARE(detail.rarity(), "epic");
        QCOMPARE(detail.action(), SkinDetailState::Action::UseOnChart);
        QVERIFY(!detail.sentLabelShown());

        QSignalSpy action(&detail, &SkinDetailState::actionChanged);
        QSignalSpy label(&detail, &SkinDetailState::sentLabelShownChanged);
        detail.use();
        QVERIFY(detail.sent());
        QTRY_VERIFY(detail.next());
        QVERIFY(detail.sentLabelShown());
        QCOMPARE(detail.action(), SkinDetailState::Action::ShowChart);
        QVERIFY(!action.isEmpty());
        QVERIFY(!label.isEmpty());
        const double firstAt = SharedState::load().value("pick").toObject().value("at").toDouble();
        // Lets the clock move on, so the second pick's "at" can be strictly greater than the first
        // instead of equal to it.
        QTest::qWait(5);
        detail.use();
        QTRY_VERIFY(SharedState::load().value("pick").toObject().value("at").toDouble() > firstAt);

        // Reopened while still pending: the label, and the button reads "Use on my chart".
        SkinDetailState reopened;
        reopened.setSession(&session);
        reopened.setSkin(index);
        QVERIFY(!reopened.sent());
        QVERIFY(reopened.sentLabelShown());
        QCOMPARE(reopened.action(), SkinDetailState::Action::UseOnChart);

        QSignalSpy reopenedAction(&reopened, &SkinDetailState::actionChanged);
        QSignalSpy reopenedLabel(&reopened, &SkinDetailState::sentLabelShownChanged);
        reportShown("nebula-drift");
        QCoro::waitFor(session.reload());
        // One reload brings one change of each: the action goes from UseOnChart to OnChartNow and
        // the label from shown to hidden.
        QCOMPARE(reopenedAction.count(), 1);
        QCOMPARE(reopenedLabel.count(), 1);
        QVERIFY(reopened.onChart());
        QVERIFY(!reopened.next());
        QVERIFY(!reopened.sentLabelShown());
        QCOMPARE(reopened.action(), SkinDetailState::Action::OnChartNow);
        QCOMPARE(detail.action(), SkinDetailState::Action::OnChartNow);
        QVERIFY(detail.sentLabelShown()); // sent from this sheet: the label stays

        // On the chart, the button does nothing.
        const QJsonValue pick = SharedState::load().value("pick");
        reopened.use();
        QCOMPARE(SharedState::load().value("pick"), pick);
        QVERIFY(!reopened.sent());
    }
};

QTEST_MAIN(TestSkinsState)
#include "tst_skinsstate.moc"
