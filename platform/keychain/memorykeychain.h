#pragma once

#include "platform/keychain/keychain.h"

#include <QList>

#include <mutex>

// An in-memory keychain for tests. It behaves like a real store (a query without an access
// group matches items of any group; a query with one matches only that group; adding an item
// that exists answers DuplicateItem) unless a test
// scripts the status of the next calls: each scripted status is used by one call, in order, and
// a scripted non-zero status makes that call fail without touching the store. A scripted 0 lets
// the call act on the store as usual. Every call is recorded. Thread-safe.
class MemoryKeychain final : public Keychain
{
public:
    enum class Operation { CopyMatching, Update, Add };

    struct Call {
        Operation operation;
        KeychainQuery query;
        QByteArray data; // the data passed to update or add
        KeychainAccessibility accessibility = KeychainAccessibility::Unspecified;
        int status = 0;
        bool operator==(const Call &) const = default;
    };

    struct Item {
        KeychainQuery query; // service, account, access group and data-protection flag as added
        QByteArray data;
        KeychainAccessibility accessibility = KeychainAccessibility::Unspecified;
        bool operator==(const Item &) const = default;
    };

    [[nodiscard]] int copyMatching(const KeychainQuery &query, QByteArray *data) override;
    [[nodiscard]] int update(const KeychainQuery &query, const QByteArray &data) override;
    [[nodiscard]] int add(const KeychainQuery &query, const QByteArray &data,
                          KeychainAccessibility accessibility) override;

    // Appends statuses for the next calls (of any operation), in order.
    void scriptStatuses(const QList<int> &statuses);
    // Statuses scripted but not used yet.
    [[nodiscard]] QList<int> pendingStatuses() const;

    // Every call so far, in order; clearCalls forgets them.
    [[nodiscard]] QList<Call> calls() const;
    void clearCalls();

    // The stored items, in the order they were added.
    [[nodiscard]] QList<Item> items() const;
    // The first item matching the query as copyMatching would find it, if any.
    [[nodiscard]] std::optional<Item> item(const KeychainQuery &query) const;
    // Puts an item in place directly (no call recorded, no status used).
    void setItem(const Item &item);
    void clear();

private:
    [[nodiscard]] std::optional<int> takeScripted();
    [[nodiscard]] static bool matches(const KeychainQuery &query, const KeychainQuery &stored);

    mutable std::mutex m_mutex;
    QList<int> m_script;
    QList<Call> m_calls;
    QList<Item> m_items;
};
