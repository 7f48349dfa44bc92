#include "platform/keychain/keychain.h"

#include <libsecret/secret.h>

namespace {

const SecretSchema *schema()
{
    // Matching ignores the schema name, so items stored by other tools with the same
    // attributes (e.g. secret-tool) are found too.
    static const SecretSchema s = [] {
        SecretSchema value{};
        value.name = "com.lumavesper.Shared";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[2] = {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &s;
}

struct Attributes {
    explicit Attributes(const KeychainQuery &query)
        : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free))
    {
        g_hash_table_insert(table, g_strdup("service"), g_strdup(query.service.toUtf8().constData()));
        g_hash_table_insert(table, g_strdup("account"), g_strdup(query.account.toUtf8().constData()));
        if (query.accessGroup)
            g_hash_table_insert(table, g_strdup("access-group"),
                                g_strdup(query.accessGroup->toUtf8().constData()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table;
};

struct Items {
    ~Items() { g_list_free_full(list, g_object_unref); }
    GList *list = nullptr;
};

struct Error {
    ~Error() { g_clear_error(&error); }
    GError *error = nullptr;
};

// The one connection to the daemon, opened by libsecret on first use and kept for the process.
SecretService *service(int *status)
{
    Error error;
    SecretService *s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.error);
    if (!s)
        *status = KeychainStatus::NotAvailable;
    return s;
}

int statusOf(const GError *error)
{
    if (!error)
        return KeychainStatus::Success;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return KeychainStatus::InteractionNotAllowed;
    if (error->domain == G_DBUS_ERROR)
        return KeychainStatus::NotAvailable;
    return KeychainStatus::IoError;
}

// Searches without unlocking, so no call here ever waits for a prompt; locked items are listed
// too, so the caller reports them as locked, never as missing.
int search(const KeychainQuery &query, SecretSearchFlags flags, Items *items)
{
    int status = KeychainStatus::Success;
    SecretService *s = service(&status);
    if (!s)
        return status;
    Attributes attributes(query);
    Error error;
    items->list = secret_service_search_sync(
        s, schema(), attributes.table,
        SecretSearchFlags(SECRET_SEARCH_ALL | flags), nullptr, &error.error);
    g_object_unref(s);
    if (error.error)
        return statusOf(error.error);
    return items->list ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

} // namespace

int SecretServiceKeychain::copyMatching(const KeychainQuery &query, QByteArray *data)
{
    Items items;
    const int status = search(query, SECRET_SEARCH_LOAD_SECRETS, &items);
    if (status != KeychainStatus::Success)
        return status;
    for (GList *l = items.list; l; l = l->next) {
        auto *item = SECRET_ITEM(l->data);
        if (secret_item_get_locked(item))
            continue;
        SecretValue *value = secret_item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        if (data)
            *data = QByteArray(bytes, qsizetype(length));
        secret_value_unref(value);
        return KeychainStatus::Success;
    }
    return KeychainStatus::InteractionNotAllowed;
}

int SecretServiceKeychain::update(const KeychainQuery &query, const QByteArray &data)
{
    Items items;
    const int status = search(query, SECRET_SEARCH_NONE, &items);
    if (status != KeychainStatus::Success)
        return status;
    int result = KeychainStatus::Success;
    for (GList *l = items.list; l; l = l->next) {
        auto *item = SECRET_ITEM(l->data);
        if (secret_item_get_locked(item)) {
            result = KeychainStatus::InteractionNotAllowed;
            continue;
        }
        SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
        Error error;
        secret_item_set_secret_sync(item, value, nullptr, &error.error);
        secret_value_unref(value);
        if (error.error)
            result = statusOf(error.error);
    }
    return result;
}

int SecretServiceKeychain::add(const KeychainQuery &query, const QByteArray &data,
                               KeychainAccessibility)
{
    // The Secret Service has no accessibility classes; the default collection is unlocked with
    // the user's session, which is what "after first unlock" asks for.
    int status = KeychainStatus::Success;
    SecretService *s = service(&status);
    if (!s)
        return status;
    // Storing into a locked (or missing) default collection would prompt; report it instead.
    {
        Error error;
        SecretCollection *collection = secret_collection_for_alias_sync(
            s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error.error);
        const bool usable = collection && !secret_collection_get_locked(collection);
        if (collection)
            g_object_unref(collection);
        if (!usable) {
            g_object_unref(s);
            return error.error ? statusOf(error.error) : KeychainStatus::InteractionNotAllowed;
        }
    }
    Attributes attributes(query);
    SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
    Error error;
    secret_service_store_sync(s, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                              "Lumavesper shared state", value, nullptr, &error.error);
    secret_value_unref(value);
    g_object_unref(s);
    return statusOf(error.error);
}

int SecretServiceKeychain::unlock(const KeychainQuery &query)
{
    int status = KeychainStatus::Success;
    SecretService *s = service(&status);
    if (!s)
        return status;

    // The default collection (where add() stores) and every locked item of the query.
    GList *objects = nullptr;
    {
        Error error;
        SecretCollection *collection = secret_collection_for_alias_sync(
            s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error.error);
        if (collection && secret_collection_get_locked(collection))
            objects = g_list_append(objects, collection);
        else if (collection)
            g_object_unref(collection);
    }
    Items items;
    status = search(query, SECRET_SEARCH_NONE, &items);
    for (GList *l = items.list; l; l = l->next) {
        if (secret_item_get_locked(SECRET_ITEM(l->data)))
            objects = g_list_append(objects, g_object_ref(l->data));
    }
    if (status == KeychainStatus::ItemNotFound)
        status = KeychainStatus::Success;
    if (status == KeychainStatus::Success && objects) {
        GList *unlocked = nullptr;
        Error error;
        const gint count = secret_service_unlock_sync(s, objects, nullptr, &unlocked, &error.error);
        g_list_free_full(unlocked, g_object_unref);
        if (error.error)
            status = statusOf(error.error);
        else if (count < gint(g_list_length(objects)))
            status = KeychainStatus::InteractionNotAllowed;  // the prompt was dismissed
    }
    g_list_free_full(objects, g_object_unref);
    g_object_unref(s);
    return status;
}
