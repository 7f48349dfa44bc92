#pragma once

#include <QJsonObject>

// Answers the extension's native messages: "sync" merges what the browser side reports into the
// shared record, saves it, posts the change signal and replies with the account and the pick;
// anything else is answered {"type": "unknown"} without touching the record. Never fails.
class SafariWebExtensionHandler
{
public:
    // Dispatches on "type"; an empty object stands for a missing or unusable message.
    [[nodiscard]] QJsonObject beginRequest(const QJsonObject &message) const;
    // The merge; holds the shared record's lock across its load–modify–save. Without the lock
    // in time, or after a failed load, it saves nothing and replies from what it read. Fields
    // that break SharedState::Limits are left out of the merge and of the reply.
    [[nodiscard]] QJsonObject sync(const QJsonObject &message) const;
};
