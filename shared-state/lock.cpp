#include "shared-state/lock.h"

#include <QFile>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace SharedState {

namespace {

// A folder only this user can reach: a real directory (no symlink), ours, no group or other bits.
bool privateDirectory(const QByteArray &path)
{
    struct stat info {};
    return !path.isEmpty() && path.startsWith('/') && ::lstat(path.constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Creates `path` (and missing parents) 0700, then checks it.
bool makePrivateDirectory(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        (void)::mkdir(path.left(slash).constData(), 0700);
    (void)::mkdir(path.constData(), 0700);
    return privateDirectory(path);
}

// The folder depends on the user id alone: a host started by a browser and the app may see
// different XDG_RUNTIME_DIR, XDG_CACHE_HOME or HOME, and must still find the same file.
QByteArray lockDirectoryUnder(const QByteArray &runtimeRoot, const QByteArray &fallbackPrefix)
{
    const QByteArray uid = QByteArray::number(::geteuid());
    QByteArray runtime = runtimeRoot + '/' + uid;
    if (privateDirectory(runtime))
        return runtime;
    QByteArray fallback = fallbackPrefix + uid;
    if (makePrivateDirectory(fallback))
        return fallback;
    return {};
}

QByteArray lockDirectory()
{
    return lockDirectoryUnder("/run/user", "/tmp/lumavesper-");
}

int openLockFile()
{
    const QByteArray directory = lockDirectory();
    if (directory.isEmpty())
        return -1;
    const QByteArray file = directory + "/lumavesper-shared.lock";
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs `expire` after `ms` on one timer thread shared by every wait of the process, started with
// the first busy lock and kept to the end: a wait's own thread is the one blocked in flock.
void afterMs(int ms, std::function<void()> expire)
{
    struct Timers {
        QThread *thread = new QThread;
        QObject *context = new QObject;
    };
    static const Timers timers = [] {
        Timers made;
        made.thread->setObjectName(QStringLiteral("lumavesper lock deadlines"));
        made.context->moveToThread(made.thread);
        made.thread->start();
        return made;
    }();
    QMetaObject::invokeMethod(timers.context, [ms, expire = std::move(expire)] {
        QTimer::singleShot(ms, Qt::PreciseTimer, expire);
    });
}

// One busy lock waited for: flock cannot time out, so a thread blocks in it while the deadline
// runs on the timer thread. The first to settle decides the result; the other's Lock is dropped
// (a lock that came too late is released with it).
class ContendedWait
{
public:
    ContendedWait() { m_promise.start(); }

    [[nodiscard]] QFuture<std::shared_ptr<Lock>> future() { return m_promise.future(); }
    void settle(std::shared_ptr<Lock> lock)
    {
        if (m_settled.test_and_set())
            return;
        m_promise.addResult(std::move(lock));
        m_promise.finish();
    }

private:
    std::atomic_flag m_settled;
    QPromise<std::shared_ptr<Lock>> m_promise;
};

} // namespace

Lock::Lock(int timeoutMs)
    : m_fd(std::exchange(acquireLater(timeoutMs).result()->m_fd, -1))
{
}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor releases the lock
}

QString Lock::directory()
{
    return QFile::decodeName(lockDirectory());
}

QString Lock::directoryUnder(const QString &runtimeRoot, const QString &fallbackPrefix)
{
    return QFile::decodeName(
        lockDirectoryUnder(QFile::encodeName(runtimeRoot), QFile::encodeName(fallbackPrefix)));
}

QString Lock::path()
{
    const QString folder = directory();
    return folder.isEmpty() ? QString() : folder + QLatin1String("/lumavesper-shared.lock");
}

QFuture<std::shared_ptr<Lock>> Lock::acquireLater(int timeoutMs)
{
    const auto ready = [](int fd) {
        return QtFuture::makeReadyFuture(std::shared_ptr<Lock>(new Lock(Held{fd})));
    };
    const int fd = openLockFile();
    if (fd < 0)
        return ready(-1);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return ready(fd);
    if (errno != EWOULDBLOCK || timeoutMs <= 0) {
        ::close(fd);
        return ready(-1);
    }
    auto wait = std::make_shared<ContendedWait>();
    std::thread waiter([wait, fd] {
        int result;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            ::close(fd);
        wait->settle(std::shared_ptr<Lock>(new Lock(Held{result == 0 ? fd : -1})));
    });
    // Named before the caller has the wait, so a debugger, top or /proc shows what blocks there.
    (void)::pthread_setname_np(waiter.native_handle(), "lock waiter");
    waiter.detach();
    // Weak: a wait the lock has settled is gone at once, with nothing of it left to hold the lock.
    afterMs(timeoutMs, [weak = std::weak_ptr<ContendedWait>(wait)] {
        if (const std::shared_ptr<ContendedWait> pending = weak.lock())
            pending->settle(std::shared_ptr<Lock>(new Lock(Held{-1})));
    });
    return wait->future();
}

} // namespace SharedState
