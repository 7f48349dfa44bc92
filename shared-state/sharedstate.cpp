#include "shared-state/sharedstate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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
        for (const QJsonValue &v : array) {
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

Lock::Lock(int timeoutMs)
{
    const QString file = path();
    if (file.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    QDeadlineTimer deadline(timeoutMs);
    int pauseMs = 1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (deadline.hasExpired())
            break;
        QThread::msleep(std::min<qint64>(pauseMs, std::max<qint64>(1, deadline.remainingTime())));
        pauseMs = std::min(pauseMs * 2, 16);
    }
    ::close(fd);
}

Lock::~Lock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the only descriptor releases the lock
}

QString Lock::path()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    return QFile::decodeName(runtime) + QLatin1String("/lumavesper-shared.lock");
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
        return Record::failedLoad();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Record();
    return Record(document.object());
}

std::optional<QByteArray> serialize(const QJsonObject &object)
{
    if (!representable(object))
        return std::nullopt;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void save(const Record &record)
{
    if (record.loadFailed())
        return;
    const std::optional<QByteArray> data = serialize(record.object());
    if (!data)
        return;
    const std::shared_ptr<Keychain> store = keychain();
    KeychainQuery query = baseQuery();
    int status = store->update(query, *data);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        if (store->update(query, *data) != KeychainStatus::ItemNotFound)
            return;
    } else if (status != KeychainStatus::ItemNotFound) {
        return;
    }
    status = store->add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        (void)store->add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    }
}

Record modify(const std::function<void(Record &)> &change)
{
    const Lock lock;
    Record record = load();
    change(record);
    save(record);
    return record;
}

double nowMs()
{
    return double(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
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
    return Account{token.toString(), email.toString()};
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
    const std::optional<SkinRef> source = skinRef(pick.toObject().value(QLatin1String("source")));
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
    // Beyond this no date is representable; the bound also keeps the conversion defined.
    constexpr double latest = 8.0e15;
    if (!(ms > 0) || ms > latest)
        return std::nullopt;
    QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

} // namespace SharedState
