#pragma once

#include <QFuture>
#include <QString>

#include <memory>

namespace SharedState {

// The per-user advisory lock (flock on a file) that both deliverables hold across each
// load–modify–save, and only there: never across a prompt, a network call or an await.
// Its folder depends on the user id only, never on a process's environment, so a host that a
// browser started with other variables takes the same lock as the app: /run/user/UID when that
// is a folder only this user can reach, else /tmp/lumavesper-UID, created 0700 and checked for
// owner and mode before use.
// A free lock is taken at once on the calling thread. A busy one is waited for in a blocking
// flock on one thread of its own (the kernel queues the waiters; nobody polls), until the lock
// comes or the time runs out, whichever is first; a lock that comes too late is dropped at once.
// Released on destruction.
class Lock
{
public:
    // Far above one load–modify–save (tens of milliseconds on GNOME Keyring), so only a writer
    // that hangs or a badly overloaded machine makes others give up.
    static constexpr int defaultTimeoutMs = 5000;

    explicit Lock(int timeoutMs = defaultTimeoutMs);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }
    // The folder of the lock file (created if needed); empty when no folder qualifies.
    [[nodiscard]] static QString directory();
    // The same rule under other roots: RUNTIME_ROOT/UID, else FALLBACK_PREFIX + UID.
    [[nodiscard]] static QString directoryUnder(const QString &runtimeRoot,
                                                const QString &fallbackPrefix);
    // The lock file's path; empty when there is no folder for it.
    [[nodiscard]] static QString path();
    // The caller's thread never blocks: the result is ready when the lock is held or the time
    // ran out (then it is not held), and needs no event loop of the caller's to arrive.
    [[nodiscard]] static QFuture<std::shared_ptr<Lock>> acquireLater(int timeoutMs);

private:
    struct Held {
        int fd;
    };
    explicit Lock(Held held)
        : m_fd(held.fd)
    {
    }

    int m_fd = -1;
};

} // namespace SharedState
