#include "shared-state/sharedstate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPromise>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace SharedState {

namespace {

std::mutex g_keychainMutex;
std::shared_ptr<Keychain> g_keychain;

bool representable(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue v : array) {
            if (!representable(v))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!representable(it.value()))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

std::optional<SkinRef> skinRef(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!kind.isString() || !id.isString())
        return std::nullopt;
    return SkinRef{kind.toString(), id.toString()};
}

} // namespace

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

// One blocking flock on a helper thread, shared with the thread that waits for it.
struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    int fd = -1;
    bool finished = false;
    bool held = false;
    bool abandoned = false;
};

// A descriptor holding the lock, or -1 when the time ran out or there is no lock file.
int acquire(int timeoutMs)
{
    const int fd = openLockFile();
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (errno != EWOULDBLOCK || timeoutMs <= 0) {
        ::close(fd);
        return -1;
    }
    // flock cannot time out by itself; a thread waits in it instead, in the kernel's queue.
    auto waiter = std::make_shared<Waiter>();
    waiter->fd = fd;
    std::thread([waiter] {
        int result;
        do {
            result = ::flock(waiter->fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        const std::lock_guard guard(waiter->mutex);
        waiter->finished = true;
        waiter->held = result == 0;
        if (waiter->abandoned)
            ::close(waiter->fd);  // nobody waits any more: drop the lock at once
        waiter->done.notify_all();
    }).detach();
    std::unique_lock guard(waiter->mutex);
    waiter->done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return waiter->finished; });
    if (waiter->finished) {
        if (waiter->held)
            return fd;
        ::close(fd);
        return -1;
    }
    waiter->abandoned = true;
    return -1;
}

} // namespace

Lock::Lock(int timeoutMs) : m_fd(acquire(timeoutMs)) {}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the only descriptor releases the lock
}

QString Lock::directory()
{
    return QFile::decodeName(lockDirectory());
}

QString Lock::directoryUnder(const QString &runtimeRoot, const QString &fallbackPrefix)
{
    return QFile::decodeName(lockDirectoryUnder(QFile::encodeName(runtimeRoot), QFile::encodeName(fallbackPrefix)));
}

QString Lock::path()
{
    const QString folder = directory();
    return folder.isEmpty() ? QString() : folder + QLatin1String("/lumavesper-shared.lock");
}

QFuture<std::shared_ptr<Lock>> Lock::acquireLater(int timeoutMs)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<Lock>>>();
    QFuture<std::shared_ptr<Lock>> future = promise->future();
    promise->start();
    std::thread([promise, timeoutMs] {
        promise->addResult(std::make_shared<Lock>(timeoutMs));
        promise->finish();
    }).detach();
    return future;
}

void setKeychain(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard guard(g_keychainMutex);
    g_keychain = std::move(keychain);
}

std::shared_ptr<Keychain> keychain()
{
    std::lock_guard guard(g_keychainMutex);
    if (!g_keychain)
        g_keychain = std::make_shared<SecretServiceKeychain>();
    return g_keychain;
}

KeychainQuery baseQuery()
{
    return {QString::fromLatin1(service), QString::fromLatin1(accountName),
            QString::fromLatin1(accessGroup), true};
}

Record load()
{
    const std::shared_ptr<Keychain> store = keychain();
    KeychainQuery query = baseQuery();
    QByteArray data;
    int status = store->copyMatching(query, &data);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        data.clear();
        status = store->copyMatching(query, &data);
    }
    if (status == KeychainStatus::ItemNotFound)
        return Record();
    if (status != KeychainStatus::Success)
        return Record::failedLoad(status);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Record::unreadable(data);
    return Record(document.object());
}

KeychainQuery keptAsideQuery(const QByteArray &stored)
{
    KeychainQuery query = baseQuery();
    query.account = QLatin1String("state.unreadable.")
        + QString::fromLatin1(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex().left(16));
    return query;
}

namespace {

// Stores `stored` under its kept-aside item, with or without the access group as the record's
// own item allows. Success when it is there.
int keepAside(Keychain &store, const QByteArray &stored)
{
    KeychainQuery query = keptAsideQuery(stored);
    QByteArray existing;
    int status = store.copyMatching(query, &existing);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        status = store.copyMatching(query, &existing);
    }
    if (status == KeychainStatus::Success)
        return existing == stored ? status : store.update(query, stored);
    if (status != KeychainStatus::ItemNotFound)
        return status;
    return store.add(query, stored, KeychainAccessibility::AfterFirstUnlock);
}

} // namespace

std::optional<QByteArray> serialize(const QJsonObject &object)
{
    if (!representable(object))
        return std::nullopt;
    const QByteArray compact = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Braces inside strings as \u escapes: a password manager that reads the stored text for
    // placeholders ({TITLE}, {S:name}) or refuses references ({REF:...}) finds none, and any
    // JSON reader still reads the same strings.
    QByteArray out;
    out.reserve(compact.size());
    bool inString = false;
    bool escaped = false;
    for (const char c : compact) {
        if (inString && !escaped && (c == '{' || c == '}')) {
            out += c == '{' ? "\\u007b" : "\\u007d";
            continue;
        }
        out += c;
        if (escaped)
            escaped = false;
        else if (inString && c == '\\')
            escaped = true;
        else if (c == '"')
            inString = !inString;
    }
    return out;
}

int save(const Record &record)
{
    if (record.loadFailed())
        return record.loadStatus();
    const std::optional<QByteArray> data = serialize(record.object());
    if (!data)
        return KeychainStatus::Param;
    const std::shared_ptr<Keychain> store = keychain();
    if (!record.unreadableData().isEmpty()) {
        const int kept = keepAside(*store, record.unreadableData());
        if (kept != KeychainStatus::Success)
            return kept;
    }
    KeychainQuery query = baseQuery();
    int status = store->update(query, *data);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        status = store->update(query, *data);
        if (status != KeychainStatus::ItemNotFound)
            return status;
    } else if (status != KeychainStatus::ItemNotFound) {
        return status;
    }
    status = store->add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        status = store->add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    }
    return status;
}

Modified modify(const std::function<bool(Record &)> &change, int lockTimeoutMs)
{
    const Lock lock(lockTimeoutMs);
    return modify(lock, change);
}

Modified modify(const Lock &lock, const std::function<bool(Record &)> &change)
{
    const auto failure = [](int status) {
        return status == KeychainStatus::InteractionNotAllowed ? WriteOutcome::StoreLocked
                                                               : WriteOutcome::Failed;
    };
    Modified result;
    result.record = load();
    const bool wantsSave = change(result.record);
    if (!lock.isHeld()) {
        result.outcome = WriteOutcome::LockTimedOut;
    } else if (result.record.loadFailed()) {
        result.outcome = failure(result.record.loadStatus());
    } else if (!wantsSave) {
        result.outcome = WriteOutcome::Unchanged;
    } else {
        const int status = save(result.record);
        result.outcome = status == KeychainStatus::Success ? WriteOutcome::Saved : failure(status);
    }
    return result;
}

double nowMs()
{
    return double(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
}

double accountStamp(const Record &record)
{
    const double now = nowMs();
    const QJsonValue stored = record.value(QStringLiteral("accountAt"));
    if (stored.isDouble()) {
        const double at = stored.toDouble();
        if (at >= now && at <= now + Limits::futureMs)
            return at + 1;
    }
    return now;
}

void setAccount(Record &record, const std::optional<Account> &account, double ms)
{
    if (account) {
        record.insert(QStringLiteral("account"),
                      QJsonObject{{QStringLiteral("token"), account->token},
                                  {QStringLiteral("email"), account->email}});
    } else {
        record.remove(QStringLiteral("account"));
    }
    record.insert(QStringLiteral("accountAt"), ms);
}

void setPick(Record &record, const QString &kind, const QString &id)
{
    setPick(record, kind, id, nowMs());
}

void setPick(Record &record, const QString &kind, const QString &id, double atMs)
{
    record.insert(QStringLiteral("pick"),
                  QJsonObject{{QStringLiteral("source"),
                               QJsonObject{{QStringLiteral("kind"), kind},
                                           {QStringLiteral("id"), id}}},
                              {QStringLiteral("at"), atMs}});
}

bool fitsLimits(const Account &account)
{
    return account.token.size() <= Limits::tokenLength && account.email.size() <= Limits::emailLength;
}

bool fitsLimits(const SkinRef &skin)
{
    return skin.kind.size() <= Limits::idLength && skin.id.size() <= Limits::idLength;
}

bool fitsLimits(const QJsonObject &skinObject)
{
    for (const QLatin1String key : {QLatin1String("kind"), QLatin1String("id")}) {
        const QJsonValue value = skinObject.value(key);
        if (value.isString() && value.toString().size() > Limits::idLength)
            return false;
    }
    return QJsonDocument(skinObject).toJson(QJsonDocument::Compact).size() <= Limits::objectBytes;
}

std::optional<Account> account()
{
    return account(load());
}

std::optional<Account> account(const Record &record)
{
    const QJsonValue value = record.value(QStringLiteral("account"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue token = object.value(QLatin1String("token"));
    const QJsonValue email = object.value(QLatin1String("email"));
    if (!token.isString() || !email.isString() || token.toString().isEmpty())
        return std::nullopt;
    Account result{token.toString(), email.toString()};
    if (!fitsLimits(result))
        return std::nullopt;
    return result;
}

std::optional<SkinRef> extSource()
{
    return extSource(load());
}

std::optional<SkinRef> extSource(const Record &record)
{
    return skinRef(record.value(QStringLiteral("extSource")));
}

std::optional<SkinRef> pendingPick()
{
    return pendingPick(load());
}

std::optional<SkinRef> pendingPick(const Record &record)
{
    const QJsonValue pick = record.value(QStringLiteral("pick"));
    if (!pick.isObject())
        return std::nullopt;
    std::optional<SkinRef> source = skinRef(pick.toObject().value(QLatin1String("source")));
    if (!source)
        return std::nullopt;
    if (extSource(record) == source)
        return std::nullopt;
    return source;
}

std::optional<QDateTime> timestamp(const QString &key)
{
    return timestamp(load(), key);
}

std::optional<QDateTime> timestamp(const Record &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    if (!(ms > 0))
        return std::nullopt;
    // Clamped so the conversion stays defined: 2^63 and above do not fit a qint64.
    constexpr double beyond = 9223372036854775808.0;
    const qint64 whole = ms >= beyond ? std::numeric_limits<qint64>::max() : qint64(ms);
    return QDateTime::fromMSecsSinceEpoch(whole, Qt::UTC);
}

} // namespace SharedState
