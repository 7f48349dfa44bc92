#pragma once

#include "platform/keychain/keychain.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The one record both deliverables share: a JSON object kept as the data of one keychain item.
// Every writer works as lock, load, change its own keys, save; keys it does not know are kept.
// Nothing here reports errors, logs or shows anything.
namespace SharedState {

inline constexpr char service[] = "com.lumavesper.shared";
inline constexpr char accountName[] = "state";
inline constexpr char accessGroup[] = "K4TQ8NJ2HR.com.lumavesper.shared";

// The change signal the extension posts after every merge (see platform/notify/notifycenter.h).
inline constexpr char sharedChangedNotification[] = "com.lumavesper.app.shared-changed";

// The signed-in account.
struct Account {
    QString token;
    QString email;
    bool operator==(const Account &) const = default;
};

// A skin: kind "scene" (built-in catalog) or "workshop" (community), and its id.
struct SkinRef {
    QString kind;
    QString id;
    bool operator==(const SkinRef &) const = default;
};

// The record as loaded. Reads that failed for a reason other than "no such item" (a locked or
// unreachable store) give an empty record that remembers the failure: save() skips it, so a
// load–modify–save can never replace the stored record with one holding only the writer's keys.
// The mark travels with the value (copies keep it); a default-constructed Record is a fresh,
// savable empty record.
class Record
{
public:
    Record() = default;
    explicit Record(QJsonObject object) : m_object(std::move(object)) {}

    [[nodiscard]] static Record failedLoad()
    {
        Record r;
        r.m_loadFailed = true;
        return r;
    }

    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }

    [[nodiscard]] const QJsonObject &object() const { return m_object; }
    [[nodiscard]] QJsonObject &object() { return m_object; }
    [[nodiscard]] QJsonValue value(const QString &key) const { return m_object.value(key); }
    [[nodiscard]] bool contains(const QString &key) const { return m_object.contains(key); }
    void insert(const QString &key, const QJsonValue &value) { m_object.insert(key, value); }
    void remove(const QString &key) { m_object.remove(key); }

    bool operator==(const Record &) const = default;

private:
    QJsonObject m_object;
    bool m_loadFailed = false;
};

// The per-user advisory lock (flock on a file in XDG_RUNTIME_DIR) that both deliverables hold
// across each load–modify–save. Waits at most about two seconds, then goes on without it; never
// hangs. Released on destruction.
class Lock
{
public:
    explicit Lock(int timeoutMs = 2000);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }
    // The lock file's path; empty when there is no runtime directory.
    [[nodiscard]] static QString path();

private:
    int m_fd = -1;
};

// The process-wide keychain backend; nullptr restores the Secret Service.
void setKeychain(std::shared_ptr<Keychain> keychain);
[[nodiscard]] std::shared_ptr<Keychain> keychain();

// The item's identity: service, account, access group, data-protection flag.
[[nodiscard]] KeychainQuery baseQuery();

[[nodiscard]] Record load();
// Replaces the item's whole value, creating it if missing. Skips a record whose load failed and
// writes nothing when the record holds a value JSON cannot represent (NaN, infinity).
void save(const Record &record);

// One whole writer step: takes the lock, loads, applies `change`, saves, releases the lock.
// Returns the record as saved (or, after a failed load, as it would have been).
Record modify(const std::function<void(Record &)> &change);

// The record as compact UTF-8 JSON, or nothing when it holds NaN or infinity.
[[nodiscard]] std::optional<QByteArray> serialize(const QJsonObject &object);

// Current time in milliseconds since 1970-01-01 00:00 UTC, with its fractional part.
[[nodiscard]] double nowMs();

// In-memory writers; no keychain access.
void setAccount(Record &record, const std::optional<Account> &account, double ms);
void setPick(Record &record, const QString &kind, const QString &id);
void setPick(Record &record, const QString &kind, const QString &id, double atMs);

// Readers. The forms without a record load it themselves; the others read a loaded one, so a
// caller can take several values from one load.
[[nodiscard]] std::optional<Account> account();
[[nodiscard]] std::optional<Account> account(const Record &record);
[[nodiscard]] std::optional<SkinRef> extSource();
[[nodiscard]] std::optional<SkinRef> extSource(const Record &record);
[[nodiscard]] std::optional<SkinRef> pendingPick();
[[nodiscard]] std::optional<SkinRef> pendingPick(const Record &record);
// "extSeenAt" or "extOnChartAt": a number greater than 0 as a point in time (UTC), else none.
[[nodiscard]] std::optional<QDateTime> timestamp(const QString &key);
[[nodiscard]] std::optional<QDateTime> timestamp(const Record &record, const QString &key);

} // namespace SharedState
