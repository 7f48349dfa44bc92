#pragma once

#include "platform/keychain/keychain.h"
#include "shared-state/lock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The one record both deliverables share: a JSON object kept as the data of one keychain item.
// Every writer works as lock, load, change its own keys, save, unlock; keys it does not know
// are kept.
// Nothing here reports errors, logs or shows anything.
namespace SharedState {

inline constexpr char service[] = "com.lumavesper.shared";
inline constexpr char accountName[] = "state";
inline constexpr char accessGroup[] = "K4TQ8NJ2HR.com.lumavesper.shared";

// The change signal the extension posts after every merge (see platform/notify/notifycenter.h).
inline constexpr char sharedChangedNotification[] = "com.lumavesper.app.shared-changed";

// The record's keys: the one spelling of them in both deliverables. The application writes
// "account", "accountAt" and "pick"; the extension "extSeenAt", "extOnChartAt" and "extSource"
// and merges "account" and "accountAt".
namespace Key {
inline constexpr QLatin1String account{"account"};
inline constexpr QLatin1String accountAt{"accountAt"};
inline constexpr QLatin1String pick{"pick"};
inline constexpr QLatin1String extSeenAt{"extSeenAt"};
inline constexpr QLatin1String extOnChartAt{"extOnChartAt"};
inline constexpr QLatin1String extSource{"extSource"};
// Members of "account".
inline constexpr QLatin1String token{"token"};
inline constexpr QLatin1String email{"email"};
// Members of "pick".
inline constexpr QLatin1String source{"source"};
inline constexpr QLatin1String at{"at"};
// Members of a skin reference ("pick"'s "source", "extSource").
inline constexpr QLatin1String kind{"kind"};
inline constexpr QLatin1String id{"id"};
} // namespace Key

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

// What crosses from outside into the record or a reply is kept well below the browsers' 1 MB
// limit for one native message, so no message can make the record large or a reply too long.
// Lengths are in UTF-16 code units (QString::size), sizes in bytes of compact UTF-8 JSON.
namespace Limits {
// A skin's kind or id (catalog ids are short slugs, Workshop ids short service keys).
inline constexpr qsizetype idLength = 256;
// An e-mail address: 64 for the local part, 1 for the @, 255 for the domain.
inline constexpr qsizetype emailLength = 320;
// The service's account token (a few dozen characters today; room for a signed token).
inline constexpr qsizetype tokenLength = 4096;
// A "source" or "pick" object as compact JSON.
inline constexpr qsizetype objectBytes = 4096;
// A stored "account" object as compact JSON, the most a reply passes on (the longest token and
// e-mail, each character escaped).
inline constexpr qsizetype accountBytes = 32 * 1024;
// A reply frame's JSON: the browsers' limit for a message from a host.
inline constexpr qsizetype replyBytes = 1024 * 1024;
// How far ahead of this machine's clock an "accountAt" may be before it counts as now.
inline constexpr double futureMs = 24.0 * 60 * 60 * 1000;
} // namespace Limits

// The record as loaded. Reads that failed for a reason other than "no such item" (a locked or
// unreachable store) give an empty record that remembers the failure and its keychain status:
// save() skips it, so a load–modify–save can never replace the stored record with one holding
// only the writer's keys. The mark travels with the value (copies keep it); a
// default-constructed Record is a fresh, savable empty record.
class Record
{
public:
    Record() = default;
    explicit Record(QJsonObject object)
        : m_object(std::move(object))
    {
    }

    [[nodiscard]] static Record failedLoad(int status = KeychainStatus::IoError)
    {
        Record r;
        r.m_loadStatus = status == KeychainStatus::Success ? KeychainStatus::IoError : status;
        return r;
    }

    // An empty record standing in for stored data that is no readable record (not JSON, not an
    // object, nested too deep): save() keeps that data aside before it replaces it.
    [[nodiscard]] static Record unreadable(QByteArray stored)
    {
        Record r;
        r.m_unreadable = std::move(stored);
        return r;
    }
    [[nodiscard]] const QByteArray &unreadableData() const { return m_unreadable; }

    [[nodiscard]] bool loadFailed() const { return m_loadStatus != KeychainStatus::Success; }
    // The keychain status of the failed load (InteractionNotAllowed: the store is locked).
    [[nodiscard]] int loadStatus() const { return m_loadStatus; }

    [[nodiscard]] const QJsonObject &object() const { return m_object; }
    [[nodiscard]] QJsonObject &object() { return m_object; }
    [[nodiscard]] QJsonValue value(const QString &key) const { return m_object.value(key); }
    [[nodiscard]] QJsonValue value(QLatin1String key) const { return m_object.value(key); }
    [[nodiscard]] bool contains(const QString &key) const { return m_object.contains(key); }
    [[nodiscard]] bool contains(QLatin1String key) const { return m_object.contains(key); }
    void insert(const QString &key, const QJsonValue &value) { m_object.insert(key, value); }
    void insert(QLatin1String key, const QJsonValue &value) { m_object.insert(key, value); }
    void remove(const QString &key) { m_object.remove(key); }
    void remove(QLatin1String key) { m_object.remove(key); }

    bool operator==(const Record &) const = default;

private:
    QJsonObject m_object;
    int m_loadStatus = KeychainStatus::Success;
    QByteArray m_unreadable;
};

// How one writer step ended.
enum class WriteOutcome {
    Saved,        // the change is in the record
    Unchanged,    // the change asked for no save
    LockTimedOut, // the lock stayed out of reach: nothing was written
    StoreLocked,  // the store is locked: nothing was read or written
    Failed,       // the store could not be read or written, or the record cannot be stored
};

struct Modified {
    // The record as saved; when nothing was saved, as loaded and changed in memory.
    Record record;
    WriteOutcome outcome = WriteOutcome::Failed;
    // The change is in the record, or needed no save.
    [[nodiscard]] bool written() const
    {
        return outcome == WriteOutcome::Saved || outcome == WriteOutcome::Unchanged;
    }
};

// The process-wide keychain backend; nullptr restores the Secret Service.
void setKeychain(std::shared_ptr<Keychain> keychain);
[[nodiscard]] std::shared_ptr<Keychain> keychain();

// The item's identity: service, account, access group, data-protection flag.
[[nodiscard]] KeychainQuery baseQuery();

[[nodiscard]] Record load();
// Where save() keeps stored data that was no readable record, before replacing it: an item of
// the same service and group whose account is "state.unreadable." and the first 16 hex digits
// of the data's SHA-256 (the same data is kept once).
[[nodiscard]] KeychainQuery keptAsideQuery(const QByteArray &stored);
// Replaces the item's whole value, creating it if missing. Skips a record whose load failed and
// writes nothing when the record holds a value JSON cannot represent (NaN, infinity). A record
// loaded from unreadable data first keeps that data aside (keptAsideQuery); when that fails,
// nothing is written. Returns
// KeychainStatus::Success when written, else the failing status (the failed load's, Param for
// a record that cannot be stored, or the store's).
int save(const Record &record);

// One whole writer step: takes the lock (waiting at most lockTimeoutMs), loads, applies
// `change`, and saves when `change` returns true. The save writes to the item the load read,
// with no second search of the store. Without the lock nothing is saved: the record
// is loaded and changed in memory only, so the caller can still answer from it.
Modified modify(const std::function<bool(Record &)> &change,
                int lockTimeoutMs = Lock::defaultTimeoutMs);
// The same step under a lock the caller already waited for (see Lock::acquireLater).
Modified modify(const Lock &lock, const std::function<bool(Record &)> &change);
// A change that always wants its save.
template<typename Change>
requires std::is_void_v<std::invoke_result_t<Change &, Record &>>
    Modified modify(Change &&change, int lockTimeoutMs = Lock::defaultTimeoutMs)
{
    return modify(std::function<bool(Record &)>([&change](Record &record) {
                      change(record);
                      return true;
                  }),
                  lockTimeoutMs);
}

// The record as stored: compact UTF-8 JSON whose strings carry no literal brace (written as
// \u007b and \u007d), or nothing when it holds NaN or infinity. Records stored before, with
// literal braces, read the same; the next save writes them in this form.
[[nodiscard]] std::optional<QByteArray> serialize(const QJsonObject &object);

// Current time in milliseconds since 1970-01-01 00:00 UTC, with its fractional part.
[[nodiscard]] double nowMs();

// In-memory writers; no keychain access.
// The "accountAt" for an account change made now: the current time, or just after the stored
// time when that is ahead of this clock (by at most Limits::futureMs), so the change is always
// the newest and the browser side takes it.
[[nodiscard]] double accountStamp(const Record &record);
void setAccount(Record &record, const std::optional<Account> &account, double ms);
void setPick(Record &record, const QString &kind, const QString &id);
void setPick(Record &record, const QString &kind, const QString &id, double atMs);
// The extension's reports: when it last ran ("extSeenAt"), when it was last on a chart
// ("extOnChartAt"), and the skin it shows ("extSource", stored exactly as the browser sent it).
void setSeen(Record &record, double ms);
void setOnChart(Record &record, double ms);
void setSource(Record &record, const QJsonObject &source);

// Readers. The forms without a record load it themselves; the others read a loaded one, so a
// caller can take several values from one load.
// An account within the limits; ids within the limits.
[[nodiscard]] bool fitsLimits(const Account &account);
[[nodiscard]] bool fitsLimits(const SkinRef &skin);
// A "source" or "pick" object within Limits::objectBytes whose "kind" and "id", when strings,
// are within Limits::idLength.
[[nodiscard]] bool fitsLimits(const QJsonObject &skinObject);

[[nodiscard]] std::optional<Account> account();
[[nodiscard]] std::optional<Account> account(const Record &record);
[[nodiscard]] std::optional<SkinRef> extSource();
[[nodiscard]] std::optional<SkinRef> extSource(const Record &record);
[[nodiscard]] std::optional<SkinRef> pendingPick();
[[nodiscard]] std::optional<SkinRef> pendingPick(const Record &record);
// Key::extSeenAt or Key::extOnChartAt: any number greater than 0 as a point in time (UTC), else
// none. Times beyond the last representable instant read as that instant: still present.
[[nodiscard]] std::optional<QDateTime> timestamp(const QString &key);
[[nodiscard]] std::optional<QDateTime> timestamp(const Record &record, const QString &key);

} // namespace SharedState
