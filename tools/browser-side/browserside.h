#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The browser's side of native messaging: start the host as a browser does, send framed
// messages, collect the framed replies.
namespace BrowserSide {

enum class Browser { Chromium, Firefox };

// The arguments a browser passes to a native-messaging host: a Chromium-family browser the
// caller's origin, Firefox the manifest's path and the extension's id.
[[nodiscard]] QStringList hostArguments(Browser browser);

// What the options of the command ask for, before any time is filled in.
struct SyncOptions {
    std::optional<double> accountAt;
    std::optional<QString> accountToken; // with accountEmail; none and signedOut: no "account"
    QString accountEmail;
    bool signedOut = false;
    bool seenNow = false;
    bool onChartNow = false;
    std::optional<QString> sourceKind;
    QString sourceId;

    [[nodiscard]] bool isEmpty() const;
};

// The "sync" message the options describe, stamped with nowMs where they say "now". An account
// change without --account-at is stamped now too, so that it wins over the stored one.
[[nodiscard]] QJsonObject syncMessage(const SyncOptions &options, double nowMs);

[[nodiscard]] QByteArray frame(const QByteArray &payload);
// Splits framed output into payloads; a trailing partial frame is dropped.
[[nodiscard]] QList<QByteArray> unframe(const QByteArray &data);

// A reply as printed: compact JSON on one line, with any account token replaced by a mark, so
// that a token never reaches a terminal or a log.
[[nodiscard]] QByteArray printable(const QByteArray &replyPayload);

struct Exchange {
    bool started = false;
    bool finished = false; // exited on its own before the timeout
    int exitCode = -1;
    QList<QByteArray> replies;
    QByteArray standardError;
};

// Starts the host, writes all payloads framed, closes its input and collects its replies.
[[nodiscard]] Exchange exchange(const QString &hostPath, const QStringList &arguments,
                                const QList<QByteArray> &payloads, int timeoutMs = 30000);

} // namespace BrowserSide
