#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>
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
template<typename Work>
[[nodiscard]] QFuture<std::invoke_result_t<Work &>> offThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::thread([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            promise->addResult(work());
        promise->finish();
    }).detach();
    return future;
}
