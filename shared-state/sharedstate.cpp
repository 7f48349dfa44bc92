/*
 * Keeps one JSON record in a keychain item and gives typed access to its fields. Reading goes from
 * the store through loadFrom to a Record, which also remembers a failed load or bytes that did not
 * parse, so that saveTo can refuse to overwrite or first copy them aside. modify() joins load,
 * change and save under the inter-process Lock; load() and save() take no such lock themselves.
 * The setters only edit a Record in memory, and the readers treat malformed fields as absent.
 */
#include "shared-state/sharedstate.h"

#include "platform/logging.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>
#include <mutex>

namespace SharedState {

namespace {

// Guards only the pointer below, not the work done through the store.
std::mutex g_keychainMutex;
std::shared_ptr<Keychain> g_keychain;

// JSON has no infinity or NaN, and Qt would write such a number as null. Searching nested arrays
// and objects lets serialize() refuse the record instead of silently losing the value.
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
    const QJsonValue kind = object.value(Key::kind);
    const QJsonValue id = object.value(Key::id);
    // Both must be strings, but empty ones pass.
    if (!kind.isString() || !id.isString())
        return std::nullopt;
    return SkinRef{kind.toString(), id.toString()};
}

} // namespace

void setKeychain(std::shared_ptr<Keychain> keychain)
{
    std::lock_guard guard(g_keychainMutex);
    g_keychain = std::move(keychain);
}

// Creates the Secret Service store on first use unless setKeychain() came earlier. The caller gets
// its own shared pointer, so a store replaced meanwhile lives on until that caller is done.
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

namespace {

// load() from `store`, keeping in *found where the store read the item.
Record loadFrom(Keychain &store, std::shared_ptr<Keychain::Found> *found)
{
    KeychainQuery query = baseQuery();
    QByteArray data;
    int status = store.copyMatchingFound(query, &data, found);
    // The store refused the access group, so the same item is looked up once more without one.
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        data.clear();
        status = store.copyMatchingFound(query, &data, found);
    }
    // No item yet is a normal start: the empty Record can be saved, unlike the failed load below.
    if (status == KeychainStatus::ItemNotFound)
        return Record();
    if (status != KeychainStatus::Success) {
        qCWarning(lcKeyring) << "record not read: store status" << status;
        // Carries the status along, so saveTo returns it instead of writing over an item that
        // could not be read.
        return Record::failedLoad(status);
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcRecord) << "record unreadable, kept aside at the next write:" << data.size()
                            << "bytes";
        // Keeps the raw bytes with the Record for keepAside to store before the item is replaced.
        return Record::unreadable(data);
    }
    return Record(document.object());
}

} // namespace

Record load()
{
    std::shared_ptr<Keychain::Found> found;
    return loadFrom(*keychain(), &found);
}

// The account name ends in the first 16 hex digits of the SHA-256 of the bytes. The same bytes
// thus map to the same item, and a repeated save does not pile up copies.
KeychainQuery keptAsideQuery(const QByteArray &stored)
{
    KeychainQuery query = baseQuery();
    query.account =
        QLatin1String("state.unreadable.")
        + QString::fromLatin1(
            QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex().left(16));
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
    // An identical copy needs no write, which makes a retry after a later failure cheap; differing
    // content under this name is replaced.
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
    // True for the one character after a backslash within a string. Without it, the quote in \"
    // would seem to end the string, and later braces would be judged the wrong way round.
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

namespace {

// save() into `store`; `found` is where a load from it just read the item, if it did.
int saveTo(Keychain &store, const Record &record, const std::shared_ptr<Keychain::Found> &found)
{
    // A record whose load failed may lack what the store holds, so it is never written.
    if (record.loadFailed())
        return record.loadStatus();
    const std::optional<QByteArray> data = serialize(record.object());
    if (!data)
        return KeychainStatus::Param;
    // The copy comes before the overwrite: if it fails, the save stops and the unreadable item
    // stays in place.
    if (!record.unreadableData().isEmpty()) {
        const int kept = keepAside(store, record.unreadableData());
        if (kept != KeychainStatus::Success)
            return kept;
    }
    KeychainQuery query = baseQuery();
    // Update first and add only if there is no item. The location from the load is used for this
    // first try; the retry without an access group searches by query instead.
    int status = store.updateFound(found, query, *data);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        status = store.update(query, *data);
        if (status != KeychainStatus::ItemNotFound)
            return status;
    } else if (status != KeychainStatus::ItemNotFound) {
        return status;
    }
    // Reached only when no item was found. The query may have lost its access group already, in
    // which case the add goes without one from the start.
    status = store.add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    if (status == KeychainStatus::MissingEntitlement) {
        query.accessGroup.reset();
        status = store.add(query, *data, KeychainAccessibility::AfterFirstUnlock);
    }
    return status;
}

} // namespace

// Takes no Lock and has no found item to pass on, so a caller that loaded earlier can overwrite
// another process's change; modify() is the way to change a stored record.
int save(const Record &record)
{
    return saveTo(*keychain(), record, {});
}

Modified modify(const std::function<bool(Record &)> &change, int lockTimeoutMs)
{
    // Waits up to lockTimeoutMs on this thread. The lock is held until the return, so it covers
    // load, change and save together.
    const Lock lock(lockTimeoutMs);
    return modify(lock, change);
}

// `change` runs in every case, even after a failed load or without the lock, and returns whether
// it wants a save. The returned record therefore holds its edits even when nothing was written;
// callers must look at the outcome.
Modified modify(const Lock &lock, const std::function<bool(Record &)> &change)
{
    // A store that may not prompt or is locked is told apart from other failures by this one
    // status.
    const auto failure = [](int status) {
        return status == KeychainStatus::InteractionNotAllowed ? WriteOutcome::StoreLocked
                                                               : WriteOutcome::Failed;
    };
    // One store for the whole step, so the save reaches the item the load found.
    const std::shared_ptr<Keychain> store = keychain();
    std::shared_ptr<Keychain::Found> found;
    Modified result;
    result.record = loadFrom(*store, &found);
    const bool wantsSave = change(result.record);
    // The order sets which outcome is reported: a missing lock wins over a failed load, and a
    // failed load is reported even if `change` wanted no save.
    if (!lock.isHeld()) {
        qCWarning(lcRecord) << "record not written: its lock was not acquired in time";
        result.outcome = WriteOutcome::LockTimedOut;
    } else if (result.record.loadFailed()) {
        result.outcome = failure(result.record.loadStatus());
    } else if (!wantsSave) {
        result.outcome = WriteOutcome::Unchanged;
    } else {
        const int status = saveTo(*store, result.record, found);
        if (status != KeychainStatus::Success)
            qCWarning(lcKeyring) << "record not written: store status" << status;
        result.outcome = status == KeychainStatus::Success ? WriteOutcome::Saved : failure(status);
    }
    return result;
}

double nowMs()
{
    return double(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
}

// Gives a time later than the stored one, so that a new account change outranks the last even
// within one millisecond or after the clock stepped back. With now at 1000, a stored 1000 gives
// 1001 and a stored 1005 gives 1006.
double accountStamp(const Record &record)
{
    const double now = nowMs();
    const QJsonValue stored = record.value(Key::accountAt);
    if (stored.isDouble()) {
        const double at = stored.toDouble();
        // A stamp more than futureMs ahead is ignored, so one wildly wrong clock does not push all
        // later stamps forward.
        if (at >= now && at <= now + Limits::futureMs)
            return at + 1;
    }
    return now;
}

// Without an account the entry is removed but the time is still written, so a sign-out carries a
// date just as a sign-in does.
void setAccount(Record &record, const std::optional<Account> &account, double ms)
{
    if (account) {
        record.insert(Key::account,
                      QJsonObject{{Key::token, account->token}, {Key::email, account->email}});
    } else {
        record.remove(Key::account);
    }
    record.insert(Key::accountAt, ms);
}

void setPick(Record &record, const QString &kind, const QString &id)
{
    setPick(record, kind, id, nowMs());
}

void setPick(Record &record, const QString &kind, const QString &id, double atMs)
{
    // Replaces the whole pick, source and time together, so no part of an earlier one remains.
    record.insert(
        Key::pick,
        QJsonObject{{Key::source, QJsonObject{{Key::kind, kind}, {Key::id, id}}}, {Key::at, atMs}});
}

void setSeen(Record &record, double ms)
{
    record.insert(Key::extSeenAt, ms);
}

void setOnChart(Record &record, double ms)
{
    record.insert(Key::extOnChartAt, ms);
}

void setSource(Record &record, const QJsonObject &source)
{
    // Stored as given; the fitsLimits checks are left to the caller.
    record.insert(Key::extSource, source);
}

bool fitsLimits(const Account &account)
{
    // QString sizes count UTF-16 units, so a character outside the basic plane counts as two.
    return account.token.size() <= Limits::tokenLength
        && account.email.size() <= Limits::emailLength;
}

bool fitsLimits(const SkinRef &skin)
{
    return skin.kind.size() <= Limits::idLength && skin.id.size() <= Limits::idLength;
}

// Checks kind and id only when they are strings; missing ones pass. The total is measured in bytes
// of compact UTF-8 JSON, unlike the string limits.
bool fitsLimits(const QJsonObject &skinObject)
{
    for (const QLatin1String key : {Key::kind, Key::id}) {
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

// An empty token means no account, while an empty email is accepted. Values over the limits are
// treated as absent, not cut short.
std::optional<Account> account(const Record &record)
{
    const QJsonValue value = record.value(Key::account);
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue token = object.value(Key::token);
    const QJsonValue email = object.value(Key::email);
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
    return skinRef(record.value(Key::extSource));
}

std::optional<SkinRef> pendingPick()
{
    return pendingPick(load());
}

// A pick counts as pending until extSource names the same kind and id. The pick itself stays in
// the record; only this comparison makes it stop being reported.
std::optional<SkinRef> pendingPick(const Record &record)
{
    const QJsonValue pick = record.value(Key::pick);
    if (!pick.isObject())
        return std::nullopt;
    std::optional<SkinRef> source = skinRef(pick.toObject().value(Key::source));
    if (!source)
        return std::nullopt;
    // With no valid extSource the left side is empty and never equals a source, so the pick stays
    // pending.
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
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(ms > 0))
        return std::nullopt;
    // Clamped so the conversion stays defined: 2^63 and above do not fit a qint64.
    constexpr double beyond = 9223372036854775808.0;
    // The cast drops fractions: 1500.9 becomes 1500.
    const qint64 whole = ms >= beyond ? std::numeric_limits<qint64>::max() : qint64(ms);
    return QDateTime::fromMSecsSinceEpoch(whole, Qt::UTC);
}

} // namespace SharedState
