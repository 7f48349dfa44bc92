#pragma once

#include "app/service/api.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <type_traits>

// Runs a service coroutine to its end in a nested event loop and keeps either its value or the
// API::Failure it threw (QCoro::waitFor alone would never return from a throwing task).
namespace LVTest {

template<typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<API::Failure> failure;
};

template<>
struct Outcome<void> {
    bool done = false;
    std::optional<API::Failure> failure;
};

namespace detail {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> *out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->done = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const API::Failure &failure) {
        out->failure = failure;
    }
}

} // namespace detail

template<typename T>
Outcome<T> settle(QCoro::Task<T> &&task)
{
    Outcome<T> out;
    QCoro::waitFor(detail::capture(std::move(task), &out));
    return out;
}

// The same, for tests written with try/catch: returns the value or throws the failure here.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    Outcome<T> out = settle(std::move(task));
    if (out.failure)
        throw *out.failure;
    if constexpr (!std::is_void_v<T>)
        return std::move(*out.value);
}

} // namespace LVTest
