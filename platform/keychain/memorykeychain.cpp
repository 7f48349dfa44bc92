/*
 * Keeps keychain items, a queue of scripted statuses and a log of calls in three lists behind one
 * mutex. Reading, updating and adding share one path: take the next scripted status, touch the
 * items only if it is Success, then log the outcome. The inherited copyMatchingFound and
 * updateFound end up in copyMatching and update, so they use up scripted statuses and are logged
 * the same way.
 */
#include "platform/keychain/memorykeychain.h"

int MemoryKeychain::copyMatching(const KeychainQuery &query, QByteArray *data)
{
    std::lock_guard guard(m_mutex);
    // An empty script and a scripted 0 both give Success here, so the search below runs in either
    // case.
    int status = takeScripted().value_or(0);
    if (status == KeychainStatus::Success) {
        status = KeychainStatus::ItemNotFound;
        for (const Item &stored : std::as_const(m_items)) {
            if (matches(query, stored.query)) {
                if (data)
                    *data = stored.data;
                status = KeychainStatus::Success;
                break;
            }
        }
    }
    // Logged before the lock is released, so the log's order is the order in which calls took
    // effect.
    m_calls.append(
        {Operation::CopyMatching, query, {}, KeychainAccessibility::Unspecified, status});
    return status;
}

int MemoryKeychain::update(const KeychainQuery &query, const QByteArray &data)
{
    std::lock_guard guard(m_mutex);
    int status = takeScripted().value_or(0);
    if (status == KeychainStatus::Success) {
        status = KeychainStatus::ItemNotFound;
        // No break on a match: with items in groups "a" and "b", a query without a group rewrites
        // both.
        for (Item &stored : m_items) {
            if (matches(query, stored.query)) {
                stored.data = data;
                status = KeychainStatus::Success;
            }
        }
    }
    m_calls.append({Operation::Update, query, data, KeychainAccessibility::Unspecified, status});
    return status;
}

int MemoryKeychain::add(const KeychainQuery &query, const QByteArray &data,
                        KeychainAccessibility accessibility)
{
    std::lock_guard guard(m_mutex);
    int status = takeScripted().value_or(0);
    if (status == KeychainStatus::Success) {
        for (const Item &stored : std::as_const(m_items)) {
            // Compares groups exactly instead of using matches(), so an item without a group can
            // sit beside one in group "a". The data-protection flag doesn't tell items apart.
            if (stored.query.service == query.service && stored.query.account == query.account
                && stored.query.accessGroup == query.accessGroup) {
                status = KeychainStatus::DuplicateItem;
                break;
            }
        }
        if (status == KeychainStatus::Success)
            m_items.append({query, data, accessibility});
    }
    m_calls.append({Operation::Add, query, data, accessibility, status});
    return status;
}

void MemoryKeychain::scriptStatuses(const QList<int> &statuses)
{
    std::lock_guard guard(m_mutex);
    m_script.append(statuses);
}

QList<int> MemoryKeychain::pendingStatuses() const
{
    std::lock_guard guard(m_mutex);
    return m_script;
}

QList<MemoryKeychain::Call> MemoryKeychain::calls() const
{
    std::lock_guard guard(m_mutex);
    return m_calls;
}

void MemoryKeychain::clearCalls()
{
    std::lock_guard guard(m_mutex);
    m_calls.clear();
}

QList<MemoryKeychain::Item> MemoryKeychain::items() const
{
    std::lock_guard guard(m_mutex);
    return m_items;
}

std::optional<MemoryKeychain::Item> MemoryKeychain::item(const KeychainQuery &query) const
{
    std::lock_guard guard(m_mutex);
    for (const Item &stored : m_items) {
        if (matches(query, stored.query))
            return stored;
    }
    return std::nullopt;
}

// Replacing keeps the item's place in the list, which decides what a query without a group reads
// first.
void MemoryKeychain::setItem(const Item &item)
{
    std::lock_guard guard(m_mutex);
    for (Item &stored : m_items) {
        if (stored.query.service == item.query.service && stored.query.account == item.query.account
            && stored.query.accessGroup == item.query.accessGroup) {
            stored = item;
            return;
        }
    }
    m_items.append(item);
}

void MemoryKeychain::clear()
{
    std::lock_guard guard(m_mutex);
    m_items.clear();
    m_calls.clear();
    m_script.clear();
}

// The caller must already hold m_mutex, which is not recursive.
std::optional<int> MemoryKeychain::takeScripted()
{
    if (m_script.isEmpty())
        return std::nullopt;
    return m_script.takeFirst();
}

// Not symmetric: a query for group "a" doesn't match an item stored without a group, while the
// reverse does.
bool MemoryKeychain::matches(const KeychainQuery &query, const KeychainQuery &stored)
{
    return query.service == stored.service && query.account == stored.account
        && (!query.accessGroup || query.accessGroup == stored.accessGroup);
}
