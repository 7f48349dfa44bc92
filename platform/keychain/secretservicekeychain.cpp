#include "platform/keychain/keychain.h"

// The path-based calls have kept their signatures since libsecret 0.7; they are the only way to
// search one collection and read secrets without libsecret's service-wide SearchItems.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr char busName[] = "org.freedesktop.secrets";
constexpr char servicePath[] = "/org/freedesktop/secrets";
constexpr char serviceInterface[] = "org.freedesktop.Secret.Service";
constexpr char collectionInterface[] = "org.freedesktop.Secret.Collection";
constexpr char itemInterface[] = "org.freedesktop.Secret.Item";
constexpr char propertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char schemaName[] = "com.lumavesper.Shared";
// Bytes, not text: providers that keep text as a password (KeePassXC) would expand placeholders
// such as {TITLE} in it when serving it.
constexpr char contentType[] = "application/octet-stream";

// How long one operation (search, read, write) may take in all. Far above what any provider
// needs; only a provider that hangs, or holds a call behind a dialog, runs into it.
constexpr auto operationBudget = std::chrono::milliseconds(3000);

struct Error {
    ~Error() { g_clear_error(&error); }
    GError *error = nullptr;
};

struct Variant {
    ~Variant()
    {
        if (value)
            g_variant_unref(value);
    }
    GVariant *value = nullptr;
};

// The time one operation has: its D-Bus calls get what is left, and libsecret's calls (which
// take no timeout) a cancellable that a watchdog cancels when the time is up.
class Deadline
{
public:
    Deadline()
        : m_end(std::chrono::steady_clock::now() + operationBudget)
        , m_cancellable(g_cancellable_new())
        , m_watchdog([this] {
            std::unique_lock guard(m_mutex);
            if (!m_done.wait_until(guard, m_end, [this] { return m_finished; }))
                g_cancellable_cancel(m_cancellable);
        })
    {
    }
    ~Deadline()
    {
        {
            const std::lock_guard guard(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    [[nodiscard]] GCancellable *cancellable() const { return m_cancellable; }
    [[nodiscard]] int remainingMs() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_end - std::chrono::steady_clock::now());
        return int(std::max<qint64>(1, left.count()));
    }
    [[nodiscard]] bool expired() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    const std::chrono::steady_clock::time_point m_end;
    GCancellable *const m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watchdog;
};

int statusOf(const GError *error, const Deadline &deadline)
{
    if (!error)
        return KeychainStatus::Success;
    if (deadline.expired() || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
        return KeychainStatus::TimedOut;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return KeychainStatus::InteractionNotAllowed;
    if (error->domain == G_DBUS_ERROR)
        return KeychainStatus::NotAvailable;
    return KeychainStatus::IoError;
}

// What prepare() started: the shared connection object, then its session, made on a thread of
// their own. Each operation waits for the step it is about to take itself, so libsecret never
// makes a second connection object or opens a second session beside the prepared ones.
class Preparation
{
public:
    // Never destroyed: a thread still running at exit must not meet a destroyed std::thread.
    static Preparation &instance()
    {
        static auto *preparation = new Preparation;
        return *preparation;
    }

    std::shared_ptr<void> start()
    {
        const std::lock_guard guard(m_startMutex);
        if (std::shared_ptr<void> running = m_running.lock())
            return running;
        {
            const std::lock_guard state(m_mutex);
            m_step = Step::Connecting;
        }
        m_thread = std::thread([this] { run(); });
        std::shared_ptr<void> handle(static_cast<void *>(this), [](void *self) {
            static_cast<Preparation *>(self)->finish();
        });
        m_running = handle;
        return handle;
    }

    void awaitConnection() { await(Step::Connected); }
    void awaitSession() { await(Step::Idle); }

private:
    enum class Step { Connecting, Connected, Idle };

    void run()
    {
        const Deadline deadline;
        {
            const std::lock_guard guard(m_mutex);
            m_cancellable = G_CANCELLABLE(g_object_ref(deadline.cancellable()));
        }
        Error error;
        SecretService *service =
            secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &error.error);
        reach(Step::Connected);
        if (service) {
            Error refused; // a refused session is the operation's to retry
            (void)secret_service_ensure_session_sync(service, deadline.cancellable(),
                                                     &refused.error);
            g_object_unref(service);
        }
        const std::lock_guard guard(m_mutex);
        g_clear_object(&m_cancellable);
        m_step = Step::Idle;
        m_changed.notify_all();
    }

    void reach(Step step)
    {
        const std::lock_guard guard(m_mutex);
        m_step = step;
        m_changed.notify_all();
    }

    void await(Step step)
    {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this, step] { return m_step >= step; });
    }

    // The handle went away: what is still under way is cancelled.
    void finish()
    {
        const std::lock_guard starting(m_startMutex);
        {
            const std::lock_guard guard(m_mutex);
            if (m_cancellable)
                g_cancellable_cancel(m_cancellable);
        }
        m_thread.join();
    }

    std::mutex m_startMutex; // held while a preparation starts or ends
    std::weak_ptr<void> m_running;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Step m_step = Step::Idle;
    GCancellable *m_cancellable = nullptr;
};

GVariant *attributesOf(const KeychainQuery &query)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&builder, "{ss}", "service", query.service.toUtf8().constData());
    g_variant_builder_add(&builder, "{ss}", "account", query.account.toUtf8().constData());
    if (query.accessGroup)
        g_variant_builder_add(&builder, "{ss}", "access-group",
                              query.accessGroup->toUtf8().constData());
    return g_variant_builder_end(&builder);
}

// What the store holds for one query, found without any call that may prompt: KeePassXC's
// service-wide SearchItems shows its unlock dialog and holds the call until it is answered,
// while a collection's own SearchItems never does.
struct Search {
    ~Search()
    {
        if (service)
            g_object_unref(service);
    }
    SecretService *service = nullptr;
    int status = KeychainStatus::Success;
    std::vector<std::string> unlockedItems; // in the store's order
    // Items of unlocked collections that are locked to this client: KeePassXC, when it confirms
    // each client's access, until its access dialog allowed this connection.
    std::vector<std::string> lockedItems;
    // Locked collections that may hold the item: the default one, and any that lists a match
    // (GNOME Keyring and KWallet list the items of a locked collection; KeePassXC lists none).
    std::vector<std::string> lockedCandidates;
    bool lockedMatch = false;
    std::string defaultCollection; // empty when there is none
    bool defaultLocked = false;

    // Matching items may be out of sight: a locked default collection (KeePassXC hides the
    // items of a locked database), or a locked collection that lists one.
    [[nodiscard]] bool hiddenByLock() const
    {
        return lockedMatch || defaultLocked || !lockedItems.empty();
    }
};

GDBusConnection *connectionOf(SecretService *service)
{
    return g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
}

GVariant *call(SecretService *service, const char *path, const char *interface, const char *method,
               GVariant *parameters, const char *replyType, const Deadline &deadline, Error *error)
{
    return g_dbus_connection_call_sync(connectionOf(service), busName, path, interface, method,
                                       parameters, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NONE, deadline.remainingMs(),
                                       deadline.cancellable(), &error->error);
}

void connect(Search *search, const Deadline &deadline)
{
    Preparation::instance().awaitConnection();
    Error error;
    search->service =
        secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &error.error);
    if (!search->service)
        search->status =
            error.error ? statusOf(error.error, deadline) : KeychainStatus::NotAvailable;
    if (search->status == KeychainStatus::InteractionNotAllowed
        || search->status == KeychainStatus::IoError)
        search->status = KeychainStatus::NotAvailable;
}

// D-Bus calls sent together and then waited for together, so the store answers one after the
// other with no round trip through this process in between. The answers arrive in a main
// context of the batch's own, which no other loop runs.
class Batch
{
public:
    Batch(SecretService *service, const Deadline &deadline)
        : m_bus(connectionOf(service))
        , m_deadline(deadline)
    {
    }
    ~Batch()
    {
        for (Call &c : m_calls) {
            if (c.parameters)
                g_variant_unref(c.parameters);
            if (c.reply)
                g_variant_unref(c.reply);
            g_clear_error(&c.error);
        }
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Queues a call; `parameters` may be floating. Returns its place for reply() and error().
    std::size_t add(std::string path, const char *interface, const char *method,
                    GVariant *parameters, const char *replyType)
    {
        m_calls.push_back({std::move(path), interface, method, g_variant_ref_sink(parameters),
                           replyType, nullptr, nullptr, nullptr});
        return m_calls.size() - 1;
    }

    // Sends every queued call and returns once each has its answer (or its error).
    void run()
    {
        GMainContext *context = g_main_context_new();
        g_main_context_push_thread_default(context);
        int pending = 0;
        for (Call &c : m_calls) {
            c.pending = &pending;
            ++pending;
            g_dbus_connection_call(m_bus, busName, c.path.c_str(), c.interface, c.method,
                                   c.parameters, G_VARIANT_TYPE(c.replyType),
                                   G_DBUS_CALL_FLAGS_NONE, m_deadline.remainingMs(),
                                   m_deadline.cancellable(), &Batch::answered, &c);
        }
        while (pending > 0)
            g_main_context_iteration(context, TRUE);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    [[nodiscard]] GVariant *reply(std::size_t at) const { return m_calls.at(at).reply; }
    [[nodiscard]] int status(std::size_t at) const
    {
        return statusOf(m_calls.at(at).error, m_deadline);
    }

private:
    struct Call {
        std::string path;
        const char *interface;
        const char *method;
        GVariant *parameters;
        const char *replyType;
        GVariant *reply;
        GError *error;
        int *pending;
    };

    static void answered(GObject *bus, GAsyncResult *result, gpointer data)
    {
        auto *c = static_cast<Call *>(data);
        c->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &c->error);
        --*c->pending;
    }

    GDBusConnection *const m_bus;
    const Deadline &m_deadline;
    // Stable addresses: the calls are all queued before the first is sent.
    std::deque<Call> m_calls;
};

// A Locked property as a Properties.Get reply carries it; anything but a boolean counts as locked.
bool lockedIn(GVariant *reply)
{
    Variant value;
    g_variant_get(reply, "(v)", &value.value);
    return !g_variant_is_of_type(value.value, G_VARIANT_TYPE_BOOLEAN)
        || g_variant_get_boolean(value.value);
}

// Three rounds of calls, each sent at once: the default alias and the collections, then each
// collection's lock and matches, then the lock of each match in an unlocked collection. Every
// property is read afresh (a proxy's cached copy would miss an unlock made elsewhere). Answers
// are taken in the order of the calls, so the first failure decides the status.
Search search(const KeychainQuery &query, const Deadline &deadline)
{
    Search result;
    connect(&result, deadline);
    if (!result.service)
        return result;
    SecretService *service = result.service;

    std::vector<std::string> collections;
    {
        Batch batch(service, deadline);
        const std::size_t alias = batch.add(servicePath, serviceInterface, "ReadAlias",
                                            g_variant_new("(s)", "default"), "(o)");
        const std::size_t listed =
            batch.add(servicePath, propertiesInterface, "Get",
                      g_variant_new("(ss)", serviceInterface, "Collections"), "(v)");
        batch.run();
        for (const std::size_t at : {alias, listed}) {
            if (!batch.reply(at)) {
                result.status = batch.status(at);
                return result;
            }
        }
        const char *path = nullptr;
        g_variant_get(batch.reply(alias), "(&o)", &path);
        if (g_strcmp0(path, "/") != 0)
            result.defaultCollection = path;
        Variant paths;
        g_variant_get(batch.reply(listed), "(v)", &paths.value);
        if (g_variant_is_of_type(paths.value, G_VARIANT_TYPE_OBJECT_PATH_ARRAY)) {
            GVariantIter iter;
            g_variant_iter_init(&iter, paths.value);
            while (g_variant_iter_next(&iter, "&o", &path))
                collections.emplace_back(path);
        }
    }

    struct Collection {
        bool locked = true;
        bool listed = false;
        std::vector<std::string> matches; // of an unlocked collection, in the store's order
    };
    std::vector<Collection> found(collections.size());
    {
        Batch batch(service, deadline);
        GVariant *attributes = g_variant_ref_sink(attributesOf(query));
        for (const std::string &collection : collections) {
            batch.add(collection, propertiesInterface, "Get",
                      g_variant_new("(ss)", collectionInterface, "Locked"), "(v)");
            batch.add(collection, collectionInterface, "SearchItems",
                      g_variant_new("(@a{ss})", attributes), "(ao)");
        }
        g_variant_unref(attributes);
        batch.run();
        for (std::size_t i = 0; i < collections.size(); ++i) {
            for (const std::size_t at : {2 * i, 2 * i + 1}) {
                if (!batch.reply(at)) {
                    result.status = batch.status(at);
                    return result;
                }
            }
            Collection &c = found[i];
            c.locked = lockedIn(batch.reply(2 * i));
            GVariantIter *iter = nullptr;
            g_variant_get(batch.reply(2 * i + 1), "(ao)", &iter);
            const char *path = nullptr;
            while (g_variant_iter_next(iter, "&o", &path)) {
                c.listed = true;
                if (!c.locked)
                    c.matches.emplace_back(path);
            }
            g_variant_iter_free(iter);
        }
    }

    Batch batch(service, deadline);
    for (const Collection &c : found)
        for (const std::string &path : c.matches)
            batch.add(path, propertiesInterface, "Get",
                      g_variant_new("(ss)", itemInterface, "Locked"), "(v)");
    batch.run();
    std::size_t at = 0;
    for (std::size_t i = 0; i < collections.size(); ++i) {
        const Collection &c = found[i];
        for (const std::string &path : c.matches) {
            if (!batch.reply(at)) {
                result.status = batch.status(at);
                return result;
            }
            (lockedIn(batch.reply(at)) ? result.lockedItems : result.unlockedItems).push_back(path);
            ++at;
        }
        const bool isDefault = collections[i] == result.defaultCollection;
        if (c.locked && isDefault)
            result.defaultLocked = true;
        if (c.locked && (c.listed || isDefault))
            result.lockedCandidates.push_back(collections[i]);
        result.lockedMatch = result.lockedMatch || (c.locked && c.listed);
    }
    return result;
}

// Secrets travel in an encrypted session. kwalletd5 turns down about one session in a hundred
// (libsecret's public key one byte short of the length it expects); a refused session is
// answered by a fresh connection object, with new keys, and the whole operation again, up to
// twice: with one retry, about one sync in a few thousand still went without its account.
constexpr int sessionRefused = 1;
constexpr int sessionAttempts = 3;

int ensureSession(SecretService *service, const Deadline &deadline)
{
    Preparation::instance().awaitSession();
    Error error;
    if (secret_service_ensure_session_sync(service, deadline.cancellable(), &error.error))
        return KeychainStatus::Success;
    const int status = statusOf(error.error, deadline);
    return status == KeychainStatus::TimedOut ? status : sessionRefused;
}

// The operation is told whether it is being tried again.
template<typename Operation>
int retried(Operation operation)
{
    int status = operation(false);
    for (int attempt = 1; status == sessionRefused && attempt < sessionAttempts; ++attempt) {
        // Drops the shared connection object; calls under way elsewhere keep theirs.
        secret_service_disconnect();
        status = operation(true);
    }
    return status == sessionRefused ? KeychainStatus::NotAvailable : status;
}

// Whether a write failed because the store could not use the session that carried the secret.
// kwalletd5 and libsecret also disagree on the session key when their shared secret starts with
// a zero byte: the store then cannot decrypt what it is given and answers "Can't find session
// <path>", and its CreateItem has already made the item, empty. Such a write is a refused
// session, tried again with new keys.
bool sessionUnusable(const GError *error, SecretService *service)
{
    if (!error)
        return false;
    if (gchar *name = g_dbus_error_get_remote_error(error)) {
        const bool noSession = g_str_equal(name, "org.freedesktop.Secret.Error.NoSession");
        g_free(name);
        if (noSession)
            return true;
    }
    const gchar *session = secret_service_get_session_dbus_path(service);
    return session && error->message && std::strstr(error->message, session);
}

// What a read or an update starts from: a search that found unlocked items, and a session to
// carry their secrets. Otherwise the status the operation ends with.
int readyToUse(const Search &found, const Deadline &deadline)
{
    if (found.status != KeychainStatus::Success)
        return found.status;
    if (found.unlockedItems.empty())
        return found.hiddenByLock() ? KeychainStatus::InteractionNotAllowed
                                    : KeychainStatus::ItemNotFound;
    return ensureSession(found.service, deadline);
}

SecretValue *valueOf(const QByteArray &data)
{
    return secret_value_new(data.constData(), data.size(), contentType);
}

// What a read found: the connection object, whose session carried the secret, and the readable
// items, which an update right after the read takes as they are.
class FoundItems final : public Keychain::Found
{
public:
    FoundItems(SecretService *service, std::vector<std::string> paths)
        : service(SECRET_SERVICE(g_object_ref(service)))
        , paths(std::move(paths))
    {
    }
    ~FoundItems() override { g_object_unref(service); }
    FoundItems(const FoundItems &) = delete;
    FoundItems &operator=(const FoundItems &) = delete;

    SecretService *const service;
    const std::vector<std::string> paths;
};

// Item.SetSecret on each item found, in the read's session: nothing is looked up again.
int setSecrets(const FoundItems &found, const QByteArray &data, const Deadline &deadline)
{
    if (const int status = ensureSession(found.service, deadline);
        status != KeychainStatus::Success)
        return status == sessionRefused ? KeychainStatus::NotAvailable : status;
    SecretValue *value = valueOf(data);
    GVariant *secret = secret_service_encode_dbus_secret(found.service, value);
    secret_value_unref(value);
    if (!secret)
        return KeychainStatus::NotAvailable;
    g_variant_ref_sink(secret);
    int result = KeychainStatus::Success;
    for (const std::string &path : found.paths) {
        Error error;
        const Variant reply{call(found.service, path.c_str(), itemInterface, "SetSecret",
                                 g_variant_new("(@(oayays))", secret), "()", deadline, &error)};
        if (!reply.value) {
            result = statusOf(error.error, deadline);
            break;
        }
    }
    g_variant_unref(secret);
    return result;
}

} // namespace

int SecretServiceKeychain::copyMatching(const KeychainQuery &query, QByteArray *data)
{
    return retried([&](bool) { return copyOnce(query, data, nullptr); });
}

int SecretServiceKeychain::update(const KeychainQuery &query, const QByteArray &data)
{
    return retried([&](bool) { return updateOnce(query, data); });
}

int SecretServiceKeychain::copyMatchingFound(const KeychainQuery &query, QByteArray *data,
                                             std::shared_ptr<Found> *found)
{
    found->reset();
    return retried([&](bool) { return copyOnce(query, data, found); });
}

int SecretServiceKeychain::updateFound(const std::shared_ptr<Found> &found,
                                       const KeychainQuery &query, const QByteArray &data)
{
    const auto *items = dynamic_cast<const FoundItems *>(found.get());
    if (!items)
        return update(query, data);
    const Deadline deadline;
    const int status = setSecrets(*items, data, deadline);
    // A store that hangs or locked meanwhile answers the same to a search. Anything else (the
    // item removed since the read, a session gone) is worth the search.
    if (status == KeychainStatus::Success || status == KeychainStatus::TimedOut
        || status == KeychainStatus::InteractionNotAllowed)
        return status;
    return update(query, data);
}

int SecretServiceKeychain::add(const KeychainQuery &query, const QByteArray &data,
                               KeychainAccessibility)
{
    return retried([&](bool again) { return addOnce(query, data, again); });
}

int SecretServiceKeychain::copyOnce(const KeychainQuery &query, QByteArray *data,
                                    std::shared_ptr<Found> *kept)
{
    const Deadline deadline;
    const Search found = search(query, deadline);
    if (const int status = readyToUse(found, deadline); status != KeychainStatus::Success)
        return status;

    std::vector<const gchar *> paths;
    for (const std::string &path : found.unlockedItems)
        paths.push_back(path.c_str());
    paths.push_back(nullptr);
    Error error;
    GHashTable *secrets = secret_service_get_secrets_for_dbus_paths_sync(
        found.service, paths.data(), deadline.cancellable(), &error.error);
    if (!secrets)
        return statusOf(error.error, deadline);
    // libsecret leaves out a value it cannot decrypt: kwalletd5 and libsecret disagree on the
    // session key about as often as kwalletd5 refuses one (a shared secret with a leading zero
    // byte), so nothing readable is a refused session too.
    int status =
        g_hash_table_size(secrets) == 0 ? sessionRefused : KeychainStatus::InteractionNotAllowed;
    for (const std::string &path : found.unlockedItems) {
        auto *value = static_cast<SecretValue *>(g_hash_table_lookup(secrets, path.c_str()));
        if (!value)
            continue;
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        if (data)
            *data = QByteArray(bytes, qsizetype(length));
        if (kept)
            *kept = std::make_shared<FoundItems>(found.service, found.unlockedItems);
        status = KeychainStatus::Success;
        break;
    }
    g_hash_table_unref(secrets);
    return status;
}

int SecretServiceKeychain::updateOnce(const KeychainQuery &query, const QByteArray &data)
{
    const Deadline deadline;
    const Search found = search(query, deadline);
    if (const int status = readyToUse(found, deadline); status != KeychainStatus::Success)
        return status;
    // A locked copy elsewhere is left as it is; the readable ones take the new value.
    int result = KeychainStatus::Success;
    SecretValue *value = valueOf(data);
    for (const std::string &path : found.unlockedItems) {
        Error error;
        SecretItem *item = secret_item_new_for_dbus_path_sync(
            found.service, path.c_str(), SECRET_ITEM_NONE, deadline.cancellable(), &error.error);
        if (item) {
            secret_item_set_secret_sync(item, value, deadline.cancellable(), &error.error);
            g_object_unref(item);
        }
        if (sessionUnusable(error.error, found.service)) {
            result = sessionRefused;
            break;
        }
        if (error.error)
            result = statusOf(error.error, deadline);
    }
    secret_value_unref(value);
    return result;
}

int SecretServiceKeychain::addOnce(const KeychainQuery &query, const QByteArray &data, bool replace)
{
    // The Secret Service has no accessibility classes; the default collection is unlocked with
    // the user's session, which is what "after first unlock" asks for.
    const Deadline deadline;
    const Search found = search(query, deadline);
    if (found.status != KeychainStatus::Success)
        return found.status;
    // Creating a default collection, or storing into a locked one, would prompt.
    if (found.defaultCollection.empty())
        return KeychainStatus::NotAvailable;
    // A copy out of this client's sight (locked, or kept from it) would be duplicated.
    if (found.defaultLocked || found.lockedMatch || !found.lockedItems.empty())
        return KeychainStatus::InteractionNotAllowed;
    if (const int status = ensureSession(found.service, deadline);
        status != KeychainStatus::Success)
        return status;

    GHashTable *properties = g_hash_table_new_full(
        g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    g_hash_table_insert(properties, const_cast<char *>("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string("Lumavesper shared state")));
    // The schema name as libsecret's own store would record it; matching ignores it.
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", schemaName);
    {
        GVariant *base = g_variant_ref_sink(attributesOf(query));
        GVariantIter iter;
        g_variant_iter_init(&iter, base);
        const char *key = nullptr;
        const char *text = nullptr;
        while (g_variant_iter_next(&iter, "{&s&s}", &key, &text))
            g_variant_builder_add(&attributes, "{ss}", key, text);
        g_variant_unref(base);
    }
    g_hash_table_insert(properties, const_cast<char *>("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&attributes)));
    SecretValue *value = valueOf(data);
    Error error;
    // Tried again after a refused session, the item the failed attempt may have left (empty)
    // is taken over rather than joined by a second one.
    gchar *item = secret_service_create_item_dbus_path_sync(
        found.service, found.defaultCollection.c_str(), properties, value,
        replace ? SECRET_ITEM_CREATE_REPLACE : SECRET_ITEM_CREATE_NONE, deadline.cancellable(),
        &error.error);
    g_free(item);
    secret_value_unref(value);
    g_hash_table_unref(properties);
    if (sessionUnusable(error.error, found.service))
        return sessionRefused;
    return statusOf(error.error, deadline);
}

int SecretServiceKeychain::unlock(const KeychainQuery &query)
{
    std::vector<std::string> objects;
    SecretService *service = nullptr;
    {
        const Deadline deadline;
        Search found = search(query, deadline);
        if (found.status != KeychainStatus::Success)
            return found.status;
        objects = found.lockedCandidates;
        objects.insert(objects.end(), found.lockedItems.begin(), found.lockedItems.end());
        if (objects.empty())
            return KeychainStatus::Success;
        service = found.service;
        found.service = nullptr;
    }
    std::vector<const gchar *> paths;
    paths.reserve(objects.size() + 1);
    for (const std::string &path : objects)
        paths.push_back(path.c_str());
    paths.push_back(nullptr);
    // No deadline here: the desktop's prompt stays up for as long as the user leaves it.
    gchar **unlocked = nullptr;
    Error error;
    const gint count = secret_service_unlock_dbus_paths_sync(service, paths.data(), nullptr,
                                                             &unlocked, &error.error);
    g_strfreev(unlocked);
    g_object_unref(service);
    if (error.error) {
        if (g_error_matches(error.error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
            || g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return KeychainStatus::InteractionNotAllowed;
        return error.error->domain == G_DBUS_ERROR ? KeychainStatus::NotAvailable
                                                   : KeychainStatus::IoError;
    }
    // A dismissed prompt unlocks nothing.
    return count > 0 ? KeychainStatus::Success : KeychainStatus::InteractionNotAllowed;
}

namespace {

// Receives the Secret Service's change signals on the thread that made it.
class StoreWatch final : public QObject
{
    Q_OBJECT
public:
    explicit StoreWatch(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

public Q_SLOTS:
    void notify() { m_changed(); }

private:
    std::function<void()> m_changed;
};

// The store's change signals on the process's shared GDBus connection (no second connection,
// and no Qt D-Bus in the browser's host, which shares this code). A GDBus subscription answers
// in the main context it was made in: that context runs on a thread of the watch's own, which
// hands each signal to the watcher's thread through its event loop.
class SignalThread
{
public:
    SignalThread(GDBusConnection *bus, StoreWatch *target)
        : m_bus(bus)
        , m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context);
        // GNOME Keyring, KeePassXC and kwalletd5 all send CollectionChanged when a collection
        // locks or unlocks; some send only the collection's PropertiesChanged.
        m_subscriptions[0] = g_dbus_connection_signal_subscribe(
            m_bus, busName, serviceInterface, "CollectionChanged", servicePath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &SignalThread::received, target, nullptr);
        m_subscriptions[1] = g_dbus_connection_signal_subscribe(
            m_bus, busName, propertiesInterface, "PropertiesChanged", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &SignalThread::received, target, nullptr);
        g_main_context_pop_thread_default(m_context);
        m_thread = std::thread([this] {
            while (!m_stop.load())
                g_main_context_iteration(m_context, TRUE);
        });
    }
    ~SignalThread()
    {
        for (const guint id : m_subscriptions)
            g_dbus_connection_signal_unsubscribe(m_bus, id);
        m_stop = true;
        g_main_context_wakeup(m_context);
        m_thread.join();
        g_main_context_unref(m_context);
        g_object_unref(m_bus);
    }
    SignalThread(const SignalThread &) = delete;
    SignalThread &operator=(const SignalThread &) = delete;

private:
    static void received(GDBusConnection *, const gchar *, const gchar *, const gchar *,
                         const gchar *, GVariant *, gpointer target)
    {
        QMetaObject::invokeMethod(static_cast<StoreWatch *>(target), &StoreWatch::notify,
                                  Qt::QueuedConnection);
    }

    GDBusConnection *const m_bus;
    GMainContext *const m_context;
    guint m_subscriptions[2] = {};
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The watcher outlives the thread that calls it: the thread is joined first.
struct Watch {
    std::unique_ptr<StoreWatch> watcher;
    std::unique_ptr<SignalThread> receiver;
    ~Watch() { receiver.reset(); }
};

} // namespace

std::shared_ptr<void> SecretServiceKeychain::prepare()
{
    return Preparation::instance().start();
}

std::shared_ptr<void> SecretServiceKeychain::watch(std::function<void()> changed)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    auto watch = std::make_shared<Watch>();
    watch->watcher = std::make_unique<StoreWatch>(std::move(changed));
    watch->receiver = std::make_unique<SignalThread>(bus, watch->watcher.get());
    return watch;
}

#include "secretservicekeychain.moc"
