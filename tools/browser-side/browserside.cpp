/*
 * Builds the arguments and the JSON message a browser would give a native-messaging host, runs the
 * host and turns its output back into payloads. Data passes through exchange, which sends payloads
 * through frame and reads the replies through unframe; printable then prepares a reply for
 * display. The functions share no state, and the current time is passed in by the caller.
 */
#include "tools/browser-side/browserside.h"

#include "platform/settings.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>

#include <cstring>

namespace BrowserSide {

QStringList hostArguments(Browser browser)
{
    if (browser == Browser::Firefox) {
        const QStringList ids = Settings::extensionIds();
        // The first configured id is used, and the fixed one only when the list is empty.
        return {QDir::homePath()
                    + QLatin1String(
                        "/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json"),
                ids.value(0, QStringLiteral("extension@lumavesper.com"))};
    }
    const QStringList origins = Settings::extensionOrigins();
    return {origins.value(0, QStringLiteral("chrome-extension://lumavesper/"))};
}

// accountEmail and sourceId do not count, since syncMessage uses them only beside a token or a
// kind.
bool SyncOptions::isEmpty() const
{
    return !accountAt && !accountToken && !signedOut && !seenNow && !onChartNow && !sourceKind;
}

QJsonObject syncMessage(const SyncOptions &options, double nowMs)
{
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("sync")}};
    // An explicit time wins over nowMs: accountAt 5 with signedOut gives "accountAt":5 and
    // "account":null.
    if (options.accountAt)
        message.insert(QStringLiteral("accountAt"), *options.accountAt);
    else if (options.accountToken || options.signedOut)
        message.insert(QStringLiteral("accountAt"), nowMs);
    if (options.accountToken) {
        message.insert(QStringLiteral("account"),
                       QJsonObject{{QStringLiteral("token"), *options.accountToken},
                                   {QStringLiteral("email"), options.accountEmail}});
    } else if (options.signedOut) {
        // An explicit null keeps the key in the message; leaving it out would say nothing about
        // the account.
        message.insert(QStringLiteral("account"), QJsonValue(QJsonValue::Null));
    }
    if (options.seenNow)
        message.insert(QStringLiteral("seenAt"), nowMs);
    if (options.onChartNow)
        message.insert(QStringLiteral("onChartAt"), nowMs);
    if (options.sourceKind) {
        message.insert(QStringLiteral("source"),
                       QJsonObject{{QStringLiteral("kind"), *options.sourceKind},
                                   {QStringLiteral("id"), options.sourceId}});
    }
    return message;
}

// The prefix is the payload's length as 32 bits in the machine's own byte order. {"type":"sync"}
// has 15 bytes and becomes 19.
QByteArray frame(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + payload;
}

QList<QByteArray> unframe(const QByteArray &data)
{
    QList<QByteArray> payloads;
    qsizetype at = 0;
    quint32 length = 0;
    while (data.size() - at >= qsizetype(sizeof length)) {
        std::memcpy(&length, data.constData() + at, sizeof length);
        at += sizeof length;
        // Comparing with what is left keeps "at" within the data, whatever length the prefix
        // claims.
        if (data.size() - at < qsizetype(length))
            break;
        payloads.append(data.mid(at, length));
        at += length;
    }
    return payloads;
}

QByteArray printable(const QByteArray &replyPayload)
{
    const QJsonDocument document = QJsonDocument::fromJson(replyPayload);
    if (!document.isObject())
        return replyPayload;
    QJsonObject reply = document.object();
    QJsonValue account = reply.value(QLatin1String("account"));
    if (account.isObject()) {
        QJsonObject object = account.toObject();
        if (object.contains(QLatin1String("token"))) {
            object.insert(QStringLiteral("token"), QStringLiteral("(hidden)"));
            // object is a copy, so the masked version has to be put back into the reply.
            reply.insert(QStringLiteral("account"), object);
        }
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

Exchange exchange(const QString &hostPath, const QStringList &arguments,
                  const QList<QByteArray> &payloads, int timeoutMs)
{
    Exchange result;
    QProcess host;
    host.setProgram(hostPath);
    host.setArguments(arguments);
    host.start(QIODevice::ReadWrite);
    if (!host.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    for (const QByteArray &payload : payloads)
        host.write(frame(payload));
    // The host sees end of input only once this is closed; without it, a host that reads to the
    // end would wait until the timeout.
    host.closeWriteChannel();
    result.finished = host.waitForFinished(timeoutMs);
    if (!result.finished) {
        host.kill();
        // Waits for the killed process to end, so that its exit status and remaining output can be
        // read below.
        host.waitForFinished();
    }
    // A host that crashed or was killed has no exit code of its own and is reported as -1.
    result.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    result.replies = unframe(host.readAllStandardOutput());
    result.standardError = host.readAllStandardError();
    return result;
}

} // namespace BrowserSide
