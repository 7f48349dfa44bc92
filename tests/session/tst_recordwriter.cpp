/*
 * Runs a RecordWriter directly, over an in-memory keychain installed in SharedState, with real
 * SharedState::Lock objects playing the part of another writer. The tests queue changes with
 * write() and then look at the future's final Outcome, at what the optional callback heard about
 * the first try, and at the record that SharedState::load() returns. The keychain is installed
 * once for the run and emptied before each test, so no record carries over. Where a write has to
 * meet a taken lock, the lock must be acquired before write() is called.
 */
#include "app/session/recordwriter.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessionwait.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <optional>

using Outcome = RecordWriter::Outcome;

namespace {

// A change that appends `mark` to the record's "marks" array.
RecordWriter::Change appending(const QString &mark)
{
    // The mark is captured by value because the writer may run the change after this function has
    // returned. Returning true asks for a save; ends() covers false.
    return [mark](SharedState::Record &record) {
        // A missing key gives an empty array, and toArray() returns a copy, so the edited array
        // has to be inserted again. From an empty record, three changes build up [a], [a, b], [a,
        // b, c].
        QJsonArray marks = record.value(QStringLiteral("marks")).toArray();
        marks.append(mark);
        record.insert(QStringLiteral("marks"), marks);
        return true;
    };
}

} // namespace

// The record writer on its own, against the in-memory store and the real record lock: order,
// each way a write ends, and the first-try report.
class TestRecordWriter : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    static QJsonArray marks()
    {
        return SharedState::load().value(QStringLiteral("marks")).toArray();
    }

private Q_SLOTS:
    void initTestCase() { SharedState::setKeychain(m_keychain); }
    void init() { m_keychain->clear(); }
    void cleanupTestCase() { SharedState::setKeychain(nullptr); }

    // Writes queued behind a held lock land in the order they were asked, once it is free.
    void landsInOrder()
    {
        RecordWriter writer;
        auto holder = std::make_unique<SharedState::Lock>();
        QVERIFY(holder->isHeld());
        QList<std::optional<Outcome>> first;
        QList<QFuture<Outcome>> written;
        for (const char *mark : {"a", "b", "c"})
            written << writer.write(appending(QString::fromLatin1(mark)),
                                    [&first](std::optional<Outcome> ended) { first << ended; });
        QVERIFY(!writer.idle());
        // The first try found the lock taken; the two behind it were told at once.
        QTRY_COMPARE(first.size(), 3);
        QCOMPARE(first, (QList<std::optional<Outcome>>{std::nullopt, std::nullopt, std::nullopt}));
        // Nothing may be stored while the lock is taken, even though the three callbacks have
        // already been called.
        QVERIFY(marks().isEmpty());
        holder.reset();
        for (const QFuture<Outcome> &future : written)
            QCOMPARE(LVTest::wait(future), Outcome::Saved);
        QCOMPARE(marks(),
                 (QJsonArray{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(writer.idle());
    }

    void ends_data()
    {
        QTest::addColumn<int>("storeStatus"); // scripted for the first call; 0: none
        QTest::addColumn<bool>("wantsSave");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("firstTryEnded");
        QTest::newRow("saved") << 0 << true << false << int(Outcome::Saved) << true;
        QTest::newRow("no save asked") << 0 << false << false << int(Outcome::Unchanged) << true;
        QTest::newRow("locked store ends it at once")
            << int(KeychainStatus::InteractionNotAllowed) << true << false
            << int(Outcome::StoreLocked) << true;
        QTest::newRow("a failing call is retried")
            << int(KeychainStatus::IoError) << true << false << int(Outcome::Saved) << false;
        QTest::newRow("a store that times out is retried")
            << int(KeychainStatus::TimedOut) << true << false << int(Outcome::Saved) << false;
        QTest::newRow("lock out of reach past the budget")
            << 0 << true << true << int(Outcome::GaveUp) << false;
    }

    void ends()
    {
        QFETCH(int, storeStatus);
        QFETCH(bool, wantsSave);
        QFETCH(bool, lockHeld);
        QFETCH(int, outcome);
        QFETCH(bool, firstTryEnded);
        if (storeStatus)
            m_keychain->scriptStatuses({storeStatus});
        std::unique_ptr<SharedState::Lock> holder;
        if (lockHeld)
            holder = std::make_unique<SharedState::Lock>();
        RecordWriter writer;
        // In the row with the lock held, holder lives to the end of the test, so only this budget
        // can end the write.
        writer.setRetryBudget(1500);
        // The outer optional tells whether the callback ran at all, the inner one whether the
        // first try ended the write. A retried write therefore leaves an outer value that holds
        // nullopt.
        std::optional<std::optional<Outcome>> first;
        const QFuture<Outcome> written = writer.write(
            [wantsSave](SharedState::Record &record) {
            // The record is edited even when no save is asked, so that row also shows that the
            // edit is dropped.
            record.insert(QStringLiteral("written"), true);
            return wantsSave;
            },
            [&first](std::optional<Outcome> ended) { first = ended; });
        QCOMPARE(LVTest::wait(written), Outcome(outcome));
        QVERIFY(first);
        QCOMPARE(first->has_value(), firstTryEnded);
        if (firstTryEnded)
            QCOMPARE(**first, Outcome(outcome));
        QCOMPARE(SharedState::load().contains(QStringLiteral("written")),
                 outcome == int(Outcome::Saved));
    }

    // A writer that goes away ends what it still holds as given up; nothing waits for ever.
    void goingAwayGivesUp()
    {
        auto holder = std::make_unique<SharedState::Lock>();
        QFuture<Outcome> behind;
        {
            RecordWriter writer;
            (void)writer.write(appending(QStringLiteral("first")));
            behind = writer.write(appending(QStringLiteral("behind")));
        }
        // Checked without waiting, since the writer's destructor itself has to finish the future.
        QVERIFY(behind.isFinished());
        QCOMPARE(behind.result(), Outcome::GaveUp);
        holder.reset();
        // The lock is free now, so a write that outlived its writer would have time to land here.
        QTest::qWait(100);
        QVERIFY(!marks().contains(QStringLiteral("behind")));
    }
};

QTEST_GUILESS_MAIN(TestRecordWriter)
#include "tst_recordwriter.moc"
