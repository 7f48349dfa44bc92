#pragma once

#include "shared-state/sharedstate.h"

#include <QCoro/QCoroTask>

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The app's writes to the shared record: one at a time, in the order asked, each a whole
// load–change–save under the record's lock, and every try on a thread of its own (offThread), so
// neither the lock nor the store is ever waited for on the GUI thread. A try that cannot have
// the lock at once, or whose store call fails, is tried again until the retry budget is spent;
// a locked store ends the write at once (retrying cannot open it). Never written without the
// lock. Create and use it on one thread with an event loop.
class RecordWriter : public QObject
{
    Q_OBJECT

public:
    using Change = std::function<bool(SharedState::Record &)>;
    enum class Outcome {
        Saved,       // the change is in the record
        Unchanged,   // the change asked for no save
        StoreLocked, // the store is locked: nothing was written
        GaveUp,      // the lock stayed out of reach or the store kept failing for the whole budget,
                     // or the writer went away first
    };

    explicit RecordWriter(QObject *parent = nullptr);
    ~RecordWriter() override;

    // Queues `change` (called on a thread of its own; it must own what it captures, and returns
    // false to ask for no save). The future tells how it ended. `firstTried`, when given, is
    // called once the write's first try is over with the outcome when that try ended the write,
    // or nothing when it is being retried (at once when it waits behind others).
    using FirstTried = std::function<void(std::optional<Outcome>)>;
    QFuture<Outcome> write(Change change, FirstTried firstTried = {});

    // How long a write is retried before it is given up on; for tests.
    void setRetryBudget(int ms) { m_retryBudgetMs = ms; }
    [[nodiscard]] bool idle() const { return m_writes.empty(); }

private:
    struct Pending;
    QCoro::Task<> drain();

    int m_retryBudgetMs = 10000;
    std::deque<std::shared_ptr<Pending>> m_writes;
    bool m_draining = false;
};
