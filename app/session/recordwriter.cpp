#include "app/session/recordwriter.h"

#include "app/session/offthread.h"

#include <QPointer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace {

// A write's first try takes only a free lock, so one that waits behind another writer is known
// at once to be still on its way; the tries after it wait for the lock, off the GUI thread.
constexpr int firstLockWaitMs = 0;
// After a failing store call: not a busy loop while the store is unreachable.
constexpr auto retryPause = std::chrono::milliseconds(250);

} // namespace

struct RecordWriter::Pending {
    Change change;
    FirstTried firstTried;
    QDeadlineTimer deadline;
    QPromise<Outcome> outcome;
};

RecordWriter::RecordWriter(QObject *parent)
    : QObject(parent)
{
}

RecordWriter::~RecordWriter()
{
    for (const auto &write : m_writes) {
        write->outcome.addResult(Outcome::GaveUp);
        write->outcome.finish();
    }
}

QFuture<RecordWriter::Outcome> RecordWriter::write(Change change, FirstTried firstTried)
{
    auto write = std::make_shared<Pending>();
    write->change = std::move(change);
    write->deadline = QDeadlineTimer(m_retryBudgetMs);
    write->outcome.start();
    QFuture<Outcome> future = write->outcome.future();
    if (!m_writes.empty() && firstTried)
        firstTried(std::nullopt); // behind others: it is tried when their turn is over
    else
        write->firstTried = std::move(firstTried);
    m_writes.push_back(std::move(write));
    if (!m_draining) {
        m_draining = true;
        auto run = drain();
    }
    return future;
}

QCoro::Task<> RecordWriter::drain()
{
    QPointer<RecordWriter> self(this);
    while (!m_writes.empty()) {
        const std::shared_ptr<Pending> write = m_writes.front();
        Outcome outcome = Outcome::GaveUp;
        bool first = true;
        while (first || !write->deadline.hasExpired()) {
            const int waitMs =
                first ? firstLockWaitMs : int(std::max<qint64>(1, write->deadline.remainingTime()));
            const QFuture<SharedState::Modified> trying = offThread(
                [change = write->change, waitMs] { return SharedState::modify(change, waitMs); });
            const SharedState::Modified result = co_await trying;
            if (!self)
                co_return;
            if (result.outcome == SharedState::WriteOutcome::Saved)
                outcome = Outcome::Saved;
            else if (result.outcome == SharedState::WriteOutcome::Unchanged)
                outcome = Outcome::Unchanged;
            else if (result.outcome == SharedState::WriteOutcome::StoreLocked)
                outcome = Outcome::StoreLocked;
            if (first && write->firstTried) {
                const auto firstTried = std::move(write->firstTried);
                write->firstTried = {};
                firstTried(outcome == Outcome::GaveUp ? std::nullopt : std::optional(outcome));
                if (!self)
                    co_return;
            }
            first = false;
            if (outcome != Outcome::GaveUp)
                break;
            // A lock wait used up its time already; a failing store call is not retried at once.
            if (result.outcome != SharedState::WriteOutcome::LockTimedOut
                && !write->deadline.hasExpired()) {
                co_await QCoro::sleepFor(retryPause);
                if (!self)
                    co_return;
            }
        }
        m_writes.pop_front();
        write->outcome.addResult(outcome);
        write->outcome.finish();
    }
    m_draining = false;
}
