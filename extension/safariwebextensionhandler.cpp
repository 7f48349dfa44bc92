#include "extension/safariwebextensionhandler.h"

#include "platform/notify/notifycenter.h"
#include "shared-state/sharedstate.h"

#include <QJsonValue>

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
    const double incomingAt = number(message.value(QLatin1String("accountAt"))).value_or(0.0);

    const SharedState::Record record = SharedState::modify([&](SharedState::Record &merged) {
        const double storedAt = number(merged.value(QStringLiteral("accountAt"))).value_or(0.0);
        if (incomingAt > storedAt) {
            const QJsonValue account = message.value(QLatin1String("account"));
            const QJsonObject object = account.toObject();
            const QJsonValue token = object.value(QLatin1String("token"));
            const QJsonValue email = object.value(QLatin1String("email"));
            if (account.isObject() && token.isString() && email.isString()
                && !token.toString().isEmpty()) {
                SharedState::setAccount(merged, SharedState::Account{token.toString(), email.toString()},
                                        incomingAt);
            } else {
                SharedState::setAccount(merged, std::nullopt, incomingAt);
            }
        }
        if (const auto seenAt = number(message.value(QLatin1String("seenAt"))))
            merged.insert(QStringLiteral("extSeenAt"), *seenAt);
        if (const auto onChartAt = number(message.value(QLatin1String("onChartAt"))))
            merged.insert(QStringLiteral("extOnChartAt"), *onChartAt);
        const QJsonValue source = message.value(QLatin1String("source"));
        if (source.isObject())
            merged.insert(QStringLiteral("extSource"), source);
    });
    NotifyCenter::post(QString::fromLatin1(SharedState::sharedChangedNotification));
    // The browser may end this process as soon as it has the reply.
    NotifyCenter::flush();

    const QJsonValue accountAt = record.value(QStringLiteral("accountAt"));
    const QJsonValue account = record.value(QStringLiteral("account"));
    const QJsonValue pick = record.value(QStringLiteral("pick"));
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("sync")},
        {QStringLiteral("accountAt"), accountAt.isUndefined() ? QJsonValue(0) : accountAt},
        {QStringLiteral("account"), account.isObject() ? account : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("pick"), pick.isObject() ? pick : QJsonValue(QJsonValue::Null)},
    };
}
