#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <QFuture>

// Waits for a session's future (loaded(), a write's outcome) in a nested event loop, where the
// session shows its results; blocking on the future itself would wait for ever.
namespace LVTest {

template<typename T>
T wait(QFuture<T> future)
{
    return QCoro::waitFor([](QFuture<T> pending) -> QCoro::Task<T> {
        if constexpr (std::is_void_v<T>)
            co_await pending;
        else
            co_return co_await pending;
    }(std::move(future)));
}

} // namespace LVTest
