#include "extension/safariwebextensionhandler.h"

#include "platform/notify/notifycenter.h"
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

QJsonObject unknownReply()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("unknown")}};
}

} // namespace

QJsonObject SafariWebExtensionHandler::beginRequest(const QJsonObject &message) const
{
    const QJsonValue type = message.value(QLatin1String("type"));
    if (type.isString() && type.toString() == QLatin1String("sync"))
        return sync(message);
    return unknownReply();
}

QJsonObject SafariWebExtensionHandler::sync(const QJsonObject &message) const
{
    const double now = SharedState::nowMs();
    // A time too far ahead of this clock counts as now, so one bad message cannot make every
    // later account change (a sign-out above all) look older than it.
    const auto sane = [now](double at) { return at > now + SharedState::Limits::futureMs ? now : at; };
    const double incomingAt = sane(number(message.value(QLatin1String("accountAt"))).value_or(0.0));

    // The fields within the limits; one that breaks them is left out of the merge. The account
    // to merge: none (leave the stored one), an empty one (signed out) or an account.
    std::optional<std::optional<SharedState::Account>> incomingAccount;
    {
        const QJsonValue account = message.value(QLatin1String("account"));
        const QJsonObject object = account.toObject();
        const QJsonValue token = object.value(QLatin1String("token"));
        const QJsonValue email = object.value(QLatin1String("email"));
        if (account.isObject() && token.isString() && email.isString() && !token.toString().isEmpty()) {
            const SharedState::Account given{token.toString(), email.toString()};
            if (SharedState::fitsLimits(given))
                incomingAccount = given;
        } else {
            incomingAccount = std::optional<SharedState::Account>();
        }
    }
    const QJsonValue source = message.value(QLatin1String("source"));
    const bool sourceFits = source.isObject() && SharedState::fitsLimits(source.toObject());

    const SharedState::Modified merged = SharedState::modify([&](SharedState::Record &record) {
        const double storedAt = sane(number(record.value(QStringLiteral("accountAt"))).value_or(0.0));
        if (incomingAccount && incomingAt > storedAt)
            SharedState::setAccount(record, *incomingAccount, incomingAt);
        if (const auto seenAt = number(message.value(QLatin1String("seenAt"))))
            record.insert(QStringLiteral("extSeenAt"), *seenAt);
        if (const auto onChartAt = number(message.value(QLatin1String("onChartAt"))))
            record.insert(QStringLiteral("extOnChartAt"), *onChartAt);
        if (sourceFits)
            record.insert(QStringLiteral("extSource"), source);
        else if (const QJsonValue stored = record.value(QStringLiteral("extSource"));
                 stored.isObject() && !SharedState::fitsLimits(stored.toObject()))
            record.remove(QStringLiteral("extSource"));  // stored by an older build
        return true;
    });
    // Without the lock nothing was saved; the reply comes from what was read, and the browser
    // side syncs again later.
    NotifyCenter::post(QString::fromLatin1(SharedState::sharedChangedNotification));
    // The browser may end this process as soon as it has the reply.
    NotifyCenter::flush();

    const SharedState::Record &record = merged.record;
    const QJsonValue accountAt = record.value(QStringLiteral("accountAt"));
    const QJsonValue account = record.value(QStringLiteral("account"));
    const QJsonValue pick = record.value(QStringLiteral("pick"));
    // Values stored by other writers may break the limits; the reply leaves them out.
    const bool accountFits = account.isObject()
        && QJsonDocument(account.toObject()).toJson(QJsonDocument::Compact).size()
            <= SharedState::Limits::accountBytes;
    const bool pickFits = pick.isObject() && SharedState::fitsLimits(pick.toObject());
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("sync")},
        {QStringLiteral("accountAt"), accountAt.isUndefined() ? QJsonValue(0) : accountAt},
        {QStringLiteral("account"), accountFits ? account : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("pick"), pickFits ? pick : QJsonValue(QJsonValue::Null)},
    };
}
