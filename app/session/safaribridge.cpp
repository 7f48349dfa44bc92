#include "app/session/safaribridge.h"

#include "app/session/safari.h"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>

// Something a coroutine waits for and another piece of code completes, resuming it directly.
// (Awaiting a Qt signal through a queued connection would crash when the signal is emitted twice
// before the first delivery.)
struct SafariBridge::Waiter {
    std::coroutine_handle<> handle;
    bool done = false;

    void complete()
    {
        done = true;
        if (handle)
            std::exchange(handle, {}).resume();
    }

    // Holds a plain pointer: the awaiting frame keeps the waiter alive, and a temporary with a
    // destructor in a co_await expression is miscompiled by some compilers.
    struct Awaiter {
        Waiter *waiter;
        bool await_ready() const noexcept { return waiter->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
        void await_resume() const noexcept {}
    };
};

SafariBridge::SafariBridge(QObject *parent)
    : QObject(parent)
{
}

SafariBridge::~SafariBridge()
{
    if (m_presenting)
        Safari::clearAlertPresenter(this);
    // Pending alerts end as if closed, so their callers do not wait forever.
    const auto open = std::exchange(m_openAlerts, {});
    for (const auto &alert : open)
        alert->complete();
}

QString SafariBridge::chartPageURL() const
{
    return Safari::chartPageURL();
}

QString SafariBridge::mediaPageURL() const
{
    return Safari::mediaPageURL();
}

QString SafariBridge::extensionIdentifier() const
{
    return QString::fromLatin1(Safari::extensionIdentifier);
}

void SafariBridge::registerAppBundle()
{
    Safari::registerAppBundle();
}

void SafariBridge::openSafariExtensionSettings()
{
    Safari::openSafariExtensionSettings();
}

void SafariBridge::openInSafari(const QString &url)
{
    Safari::openInSafari(url);
}

void SafariBridge::presentAlerts()
{
    m_presenting = true;
    QPointer<SafariBridge> self(this);
    Safari::setAlertPresenter(
        [self](QString title, QString body) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto alert = std::make_shared<Waiter>();
            self->m_openAlerts.append(alert);
            Q_EMIT self->alertRequested(title, body);
            co_await Waiter::Awaiter{alert.get()};
        },
        this);
}

void SafariBridge::alertClosed()
{
    // One dialog shows the latest alert, so closing it answers every open one.
    const auto open = std::exchange(m_openAlerts, {});
    for (const auto &alert : open)
        alert->complete();
}
