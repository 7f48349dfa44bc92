#pragma once

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of its own and hands its result back as a future, for store calls and
// other waits that must never hold the GUI thread. co_await the future and check, after it, that
// the object that asked still exists (a QPointer): the thread does not wait for it.
//
// The thread is detached, never joined or pooled: libsecret's unlock waits for the user's
// prompt and cannot be cancelled, and a store call may use all of its budget, so a joined
// thread (or one of the global pool, which the application waits for at exit) could hold the
// window or its closing for as long as a prompt stays up. `work` must therefore own everything
// it touches: capture by value or by shared pointer, never `this`.
//
// At exit the process waits a little for work still running (a write asked for just before
// quitting still lands), then goes on: a thread left running would otherwise meet the
// process's statics as they are destroyed.
namespace OffThread {

struct InFlight {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

// Never destroyed: threads may outlive every static.
inline InFlight &inFlight()
{
    static InFlight *const state = [] {
        auto *created = new InFlight;
        std::atexit([] {
            InFlight &work = inFlight();
            std::unique_lock lock(work.mutex);
            // A store call's budget is 3 s; an unlock waiting for its prompt is given up on.
            work.idle.wait_for(lock, std::chrono::milliseconds(3500),
                               [&] { return work.count == 0; });
        });
        return created;
    }();
    return *state;
}

} // namespace OffThread

template<typename Work>
[[nodiscard]] QFuture<std::invoke_result_t<Work &>> offThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    OffThread::InFlight &inFlight = OffThread::inFlight();
    {
        const std::lock_guard lock(inFlight.mutex);
        ++inFlight.count;
    }
    std::thread([promise, work = std::move(work), &inFlight]() mutable {
        {
            // What the work holds goes before the count drops, so the exit wait covers it too.
            Work job = std::move(work);
            auto done = std::move(promise);
            if constexpr (std::is_void_v<Result>)
                job();
            else
                done->addResult(job());
            done->finish();
        }
        const std::lock_guard lock(inFlight.mutex);
        if (--inFlight.count == 0)
            inFlight.idle.notify_all();
    }).detach();
    return future;
}
