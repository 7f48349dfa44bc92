/*
 * Exercises the shared screen code through two small subclasses, one that runs coroutine
 * operations and one that lists skins. The runner tests hand a task to the probe, check the state
 * while the task is suspended, then spin the event loop until an outcome is stored. The badge test
 * drives a Session through a pick and a reload, and reads the resulting roles back row by row.
 * Every test function starts from a fresh record.
 */
#include "app/service/api.h"
#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"
#include "app/ui/screens/skinlistmodel.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>
#include <QCoro/QCoroTask>

namespace {

// Suspends through the event loop, so a caller gets control back before its operation ends and can
// observe the busy state.
QCoro::Task<> aMoment()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
}

// A screen whose one operation is whatever task the test hands it.
class ProbeState : public ScreenState
{
public:
    using ScreenState::ScreenState;
    // The outer optional is empty until the run ends; the inner one is whatever run() returned, so
    // a finished run counts even when that is empty.
    std::optional<std::optional<QString>> outcome;
    QCoro::Task<> start(QCoro::Task<> operation)
    {
        const auto result = co_await run(std::move(operation));
        outcome = result;
    }
};

// The message is taken by value so that it lives in the coroutine frame across the suspension; a
// reference could dangle by the time of the throw.
QCoro::Task<> failWith(int status, QString message)
{
    co_await aMoment();
    throw API::Failure(status, message);
}

QCoro::Task<> throwRaw()
{
    co_await aMoment();
    throw std::runtime_error("basic_string::_M_create");
}

QCoro::Task<> succeed()
{
    co_await aMoment();
}

// Rows of skins given by the test.
class FixedSkins : public SkinListModel
{
public:
    explicit FixedSkins(QList<SharedState::SkinRef> rows)
        : m_rows(std::move(rows))
    {
    }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list has no children, so a valid parent must report zero rows.
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    [[nodiscard]] SharedState::SkinRef skinAt(int row) const override { return m_rows.at(row); }
    [[nodiscard]] QVariant skinData(int, int) const override { return {}; }
    [[nodiscard]] QHash<int, QByteArray> skinRoleNames() const override { return {}; }

private:
    QList<SharedState::SkinRef> m_rows;
};

} // namespace

// The screens' shared state pattern: the runner's busy flag and texts, and the skin lists'
// badges following the session.
class TestScreenState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A pick opens the chart page; here the browser is a command that does nothing.
    void initTestCase() { qputenv("LUMAVESPER_BROWSER", "true"); }
    void init() { UiTest::freshRecord(); }

    void runnerShowsOneTextPerFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        // The null string stands for no error; the test derives the expected hasError() from
        // isNull().
        QTest::newRow("success") << 0 << QString();
        QTest::newRow("service failure, unchanged") << 1 << "Couldn’t load the Workshop.";
        QTest::newRow("anything else") << 2 << "Something went wrong. Try again.";
    }
    void runnerShowsOneTextPerFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        ProbeState state;
        QSignalSpy busy(&state, &ScreenState::busyChanged);
        // The returned task can be dropped because QCoro tasks start at once and carry on without
        // their handle.
        state.start(kind == 0       ? succeed()
                        : kind == 1 ? failWith(500, "Couldn’t load the Workshop.")
                                    : throwRaw());
        QVERIFY(state.busy());
        QTRY_VERIFY(state.outcome.has_value());
        QVERIFY(!state.busy());
        // One change when the run starts and one when it ends.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(state.error(), error);
        QCOMPARE(state.hasError(), !error.isNull());
        QVERIFY(state.outcome->has_value());
        QCOMPARE(**state.outcome, error);
    }

    void runnerClearsTheLastErrorWhenItStarts()
    {
        ProbeState state;
        state.start(failWith(0, "Can’t reach Lumavesper. Check your connection."));
        QTRY_VERIFY(state.hasError());
        // Without the reset, the wait below would pass at once on the first run's outcome.
        state.outcome.reset();
        state.start(succeed());
        // No events have run since start(), so the error must be cleared at the start and not on
        // success.
        QVERIFY(!state.hasError());
        QTRY_VERIFY(state.outcome.has_value());
        QVERIFY(!state.hasError());
    }

    void runnerOutlivedByItsOperation()
    {
        auto *state = new ProbeState;
        QPointer<ProbeState> alive(state);
        state->start(failWith(500, "late"));
        delete state;
        // The operation ends after its screen went away and must not touch it.
        QTest::qWait(50);
        QVERIFY(!alive);
    }

    void badgesFollowTheSession()
    {
        // Rows 0 and 3 are identical, while row 1 shares only their id, so matching must use both
        // kind and id.
        FixedSkins model(
            {{"scene", "aurora"}, {"workshop", "aurora"}, {"scene", "ember"}, {"scene", "aurora"}});
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Session session;
        LVTest::wait(session.loaded());
        model.setSession(&session);
        // Gives two characters per row, C for on the chart and N for next: a row that is only next
        // reads "-N".
        auto badges = [&] {
            QStringList out;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex i = model.index(row);
                out << QStringLiteral("%1%2").arg(
                    i.data(SkinListModel::OnChartRole).toBool() ? "C" : "-",
                    i.data(SkinListModel::NextRole).toBool() ? "N" : "-");
            }
            return out.join(' ');
        };
        QCOMPARE(badges(), "-- -- -- --");

        // Created after setSession(), so only signals from the pick onwards are counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        LVTest::wait(session.sendPick("scene", "aurora"));
        // Both copies of the picked catalog skin, not the Workshop skin of the same id.
        QCOMPARE(badges(), "-N -- -- -N");
        QCOMPARE(changed.count(), 2);

        // The extension reports the pick on the chart.
        UiTest::writeRecord([](SharedState::Record &r) {
            r.insert("extSource", QJsonObject{{"kind", "scene"}, {"id", "aurora"}});
        });
        // Drops the pick's two signals, so the non-empty check below proves that the reload itself
        // notified.
        changed.clear();
        QCoro::waitFor(session.reload());
        QCOMPARE(badges(), "C- -- -- C-");
        QVERIFY(!changed.isEmpty());
        for (const auto &args : std::as_const(changed)) {
            const int row = args.at(0).toModelIndex().row();
            QVERIFY2(row == 0 || row == 3, qPrintable(QString::number(row)));
        }
        // FixedSkins supplies no role names of its own, so these two must come from the base
        // class.
        QCOMPARE(model.roleNames().value(SkinListModel::OnChartRole), "onChart");
        QCOMPARE(model.roleNames().value(SkinListModel::NextRole), "next");
    }
};

LUMAVESPER_UI_TEST_MAIN(TestScreenState)
#include "tst_screenstate.moc"
