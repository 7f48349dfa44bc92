#include "extension/safariwebextensionhandler.h"

#include "extension/hostsignal.h"
#include "shared-state/sharedstate.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <optional>

namespace {

// A number as the browser side means it: booleans count as 1 and 0.
std::optional<double> number(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

// The native message's members and the reply's. Some share a name with a record key; they are
// the browser's contract, not the record's.
namespace Message {
constexpr QLatin1String type{"type"};
constexpr QLatin1String accountAt{"accountAt"};
constexpr QLatin1String account{"account"};
constexpr QLatin1String seenAt{"seenAt"};
constexpr QLatin1String onChartAt{"onChartAt"};
constexpr QLatin1String source{"source"};
constexpr QLatin1String pick{"pick"};
} // namespace Message

QJsonObject unknownReply()
{
    return QJsonObject{{Message::type, QStringLiteral("unknown")}};
}

} // namespace

QJsonObject SafariWebExtensionHandler::beginRequest(const QJsonObject &message) const
{
    const QJsonValue type = message.value(Message::type);
    if (type.isString() && type.toString() == QLatin1String("sync"))
        return sync(message);
    return unknownReply();
}

QJsonObject SafariWebExtensionHandler::sync(const QJsonObject &message) const
{
    const double now = SharedState::nowMs();
    // A time too far ahead of this clock counts as now, so one bad message cannot make every
    // later account change (a sign-out above all) look older than it.
    const auto sane = [now](double at) {
        return at > now + SharedState::Limits::futureMs ? now : at;
    };
    const double incomingAt = sane(number(message.value(Message::accountAt)).value_or(0.0));

    // The fields within the limits; one that breaks them is left out of the merge. The account
    // to merge: none (leave the stored one), an empty one (signed out) or an account.
    std::optional<std::optional<SharedState::Account>> incomingAccount;
    {
        // The message's account has the record's account members.
        const QJsonValue account = message.value(Message::account);
        const QJsonObject object = account.toObject();
        const QJsonValue token = object.value(SharedState::Key::token);
        const QJsonValue email = object.value(SharedState::Key::email);
        if (account.isObject() && token.isString() && email.isString()
            && !token.toString().isEmpty()) {
            const SharedState::Account given{token.toString(), email.toString()};
            if (SharedState::fitsLimits(given))
                incomingAccount = given;
        } else {
            incomingAccount = std::optional<SharedState::Account>();
        }
    }
    const QJsonValue source = message.value(Message::source);
    const bool sourceFits = source.isObject() && SharedState::fitsLimits(source.toObject());

    const SharedState::Modified merged = SharedState::modify([&](SharedState::Record &record) {
        const double storedAt =
            sane(number(record.value(SharedState::Key::accountAt)).value_or(0.0));
        if (incomingAccount && incomingAt > storedAt)
            SharedState::setAccount(record, *incomingAccount, incomingAt);
        if (const auto seenAt = number(message.value(Message::seenAt)))
            SharedState::setSeen(record, *seenAt);
        if (const auto onChartAt = number(message.value(Message::onChartAt)))
            SharedState::setOnChart(record, *onChartAt);
        if (sourceFits)
            SharedState::setSource(record, source.toObject());
        else if (const QJsonValue stored = record.value(SharedState::Key::extSource);
                 stored.isObject() && !SharedState::fitsLimits(stored.toObject()))
            record.remove(SharedState::Key::extSource); // stored by an older build
        // Saved even when nothing changed: the save rewrites a record kept in an older form in
        // the current one, and the app takes every sync as its cue to reload and refresh.
        return true;
    });
    // Posted even when the save failed or the lock was not had: the reply comes from what was
    // read, and the browser side syncs again later.
    HostSignal::postChanged();

    const SharedState::Record &record = merged.record;
    const QJsonValue accountAt = record.value(SharedState::Key::accountAt);
    const QJsonValue account = record.value(SharedState::Key::account);
    const QJsonValue pick = record.value(SharedState::Key::pick);
    // Values stored by other writers may break the limits; the reply leaves them out.
    const bool accountFits = account.isObject()
        && QJsonDocument(account.toObject()).toJson(QJsonDocument::Compact).size()
            <= SharedState::Limits::accountBytes;
    const bool pickFits = pick.isObject() && SharedState::fitsLimits(pick.toObject());
    return QJsonObject{
        {Message::type, QStringLiteral("sync")},
        {Message::accountAt, accountAt.isUndefined() ? QJsonValue(0) : accountAt},
        {Message::account, accountFits ? account : QJsonValue(QJsonValue::Null)},
        {Message::pick, pickFits ? pick : QJsonValue(QJsonValue::Null)},
    };
}
