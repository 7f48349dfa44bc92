#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Status codes of the keychain operations. The values are those of the platform keychain the
// shared record was designed against, so the record's retry rules read the same everywhere.
namespace KeychainStatus {
inline constexpr int Success = 0;
inline constexpr int ItemNotFound = -25300;
// The process may not use the access group named in the query.
inline constexpr int MissingEntitlement = -34018;
// The store exists but is locked and could not be unlocked (e.g. a dismissed unlock prompt).
inline constexpr int InteractionNotAllowed = -25308;
// No store to talk to (no session bus, no Secret Service daemon).
inline constexpr int NotAvailable = -25291;
// Any other failure of the store.
inline constexpr int IoError = -36;
// An add whose item already exists.
inline constexpr int DuplicateItem = -25299;
// A value the store cannot take.
inline constexpr int Param = -50;
// The store did not answer in time (it hangs, or holds the call behind a dialog). No counterpart
// on the platform keychain; the value is the URL loading system's "timed out".
inline constexpr int TimedOut = -1001;
} // namespace KeychainStatus

// How an item may be read once created; recorded only when the item is added.
enum class KeychainAccessibility {
    Unspecified,
    AfterFirstUnlock,
};

// Identifies one generic-password item.
struct KeychainQuery {
    QString service;
    QString account;
    std::optional<QString> accessGroup;
    bool dataProtection = true;

    bool operator==(const KeychainQuery &) const = default;
};

// A per-user secure store of generic-password items with three operations. Statuses are the
// KeychainStatus codes; implementations never throw, log or show anything.
class Keychain
{
public:
    virtual ~Keychain() = default;

    // Reads the data of the first item matching the query into *data (left alone on failure).
    [[nodiscard]] virtual int copyMatching(const KeychainQuery &query, QByteArray *data) = 0;
    // Replaces the data of every item matching the query; ItemNotFound when none matches.
    [[nodiscard]] virtual int update(const KeychainQuery &query, const QByteArray &data) = 0;
    // Creates the item described by the query with the given data.
    [[nodiscard]] virtual int add(const KeychainQuery &query, const QByteArray &data,
                                  KeychainAccessibility accessibility) = 0;
    // Where a read found its item, for a write that follows under the same lock: a store that
    // would otherwise search again keeps in it what reaches the item directly.
    class Found
    {
    public:
        virtual ~Found() = default;
    };
    // copyMatching, and in *found (empty when the store keeps nothing) where the item was read.
    [[nodiscard]] virtual int copyMatchingFound(const KeychainQuery &query, QByteArray *data,
                                                std::shared_ptr<Found> *found)
    {
        found->reset();
        return copyMatching(query, data);
    }
    // update for the item a copyMatchingFound just read; `found` is what that read gave (may be
    // empty). A store that cannot reach the item through it any more searches as update does.
    [[nodiscard]] virtual int updateFound(const std::shared_ptr<Found> &found,
                                          const KeychainQuery &query, const QByteArray &data)
    {
        (void)found;
        return update(query, data);
    }
    // Asks the desktop to unlock what holds the item (which may show a prompt) and waits for the
    // answer, however long that takes; Success once readable. None of the operations above
    // prompts. Stores without a lock of their own are always unlocked.
    [[nodiscard]] virtual int unlock(const KeychainQuery &query)
    {
        (void)query;
        return KeychainStatus::Success;
    }
    // Starts, on a thread of its own, what every operation here begins with (for a store behind
    // a bus: the connection and an encrypted session), so that it overlaps the caller's own work;
    // the operations wait for it. Nothing is read, written or shown. Ends, unfinished or not,
    // when the handle goes away. Stores with nothing to set up return an empty handle.
    [[nodiscard]] virtual std::shared_ptr<void> prepare() { return {}; }
    // Calls `changed` on the calling thread whenever the store says a collection changed (an
    // unlock or lock made elsewhere, for instance) until the handle goes away. The calling
    // thread needs an event loop. Stores that say nothing return an empty handle.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; the stores that watch keep it.
    [[nodiscard]] virtual std::shared_ptr<void> watch(std::function<void()> changed)
    {
        (void)changed;
        return {};
    }
};

// The freedesktop Secret Service through libsecret's synchronous calls, which run on a private
// main context and so never re-enter the caller's event loop. Items carry the attributes
// "service", "account" and, when the query has one, "access-group"; the data is the secret,
// stored as application/octet-stream so that no provider treats it as text of its own.
// Nothing but unlock() ever waits for a prompt: searches go to each collection (never the
// service-wide search, which KeePassXC holds behind its unlock dialog), and every operation
// ends within a few seconds, TimedOut when the store hangs. A locked item (also one that
// KeePassXC, confirming each client's access, keeps from this connection until its access dialog
// allows it), or nothing found while the default collection is locked (KeePassXC lists nothing
// of a locked database), answers InteractionNotAllowed, never ItemNotFound; unlock() then asks
// for those items too.
// The data-protection flag and the accessibility have no counterpart there and are ignored.
class SecretServiceKeychain final : public Keychain
{
public:
    [[nodiscard]] int copyMatching(const KeychainQuery &query, QByteArray *data) override;
    [[nodiscard]] int update(const KeychainQuery &query, const QByteArray &data) override;
    [[nodiscard]] int add(const KeychainQuery &query, const QByteArray &data,
                          KeychainAccessibility accessibility) override;
    // Not cancellable: cancelling a pending unlock prompt through libsecret leaves the call
    // waiting and can bring the GNOME Keyring daemon down, so callers wait on a thread instead.
    // Keeps the items read and the connection with its session, so the update after the read is
    // one SetSecret per item with no second search.
    [[nodiscard]] int copyMatchingFound(const KeychainQuery &query, QByteArray *data,
                                        std::shared_ptr<Found> *found) override;
    [[nodiscard]] int updateFound(const std::shared_ptr<Found> &found, const KeychainQuery &query,
                                  const QByteArray &data) override;
    [[nodiscard]] int unlock(const KeychainQuery &query) override;
    // The connection and the session (whose key exchange costs both sides a few milliseconds of
    // arithmetic) are made while the caller reads its message; the process keeps them as
    // libsecret does. One preparation per process at a time: a second call shares the first.
    [[nodiscard]] std::shared_ptr<void> prepare() override;
    [[nodiscard]] std::shared_ptr<void> watch(std::function<void()> changed) override;

private:
    [[nodiscard]] static int copyOnce(const KeychainQuery &query, QByteArray *data,
                                      std::shared_ptr<Found> *kept);
    [[nodiscard]] static int updateOnce(const KeychainQuery &query, const QByteArray &data);
    [[nodiscard]] static int addOnce(const KeychainQuery &query, const QByteArray &data,
                                     bool replace);
};
