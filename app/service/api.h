#pragma once

#include "app/service/workshopskin.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The service client: JSON requests to the service origin and its account and Workshop
// endpoints. Every operation is a coroutine started on the GUI thread; the network I/O runs on
// Qt's own threads. Failures are thrown as API::Failure, whose message is shown unchanged.
namespace API {

// The one error value of the service client. status is the HTTP status, 0 when no HTTP
// response arrived, or a fixed code for a malformed success response.
class Failure : public std::exception
{
public:
    Failure(int status, QString message);

    int status = 0;
    QString message;

    [[nodiscard]] const char *what() const noexcept override;

private:
    QByteArray m_what;
};

// User-facing texts, in the translation context "API": shown through text() below.
inline constexpr char kTransportText[] =
    QT_TRANSLATE_NOOP("API", "Can\u2019t reach Lumavesper. Check your connection and try again.");
inline constexpr char kShortTransportText[] =
    QT_TRANSLATE_NOOP("API", "Can\u2019t reach Lumavesper. Check your connection.");
inline constexpr char kSignInUnfinishedText[] =
    QT_TRANSLATE_NOOP("API", "Sign-in didn\u2019t finish. Try again.");
inline constexpr char kWorkshopUnavailableText[] =
    QT_TRANSLATE_NOOP("API", "Couldn\u2019t load the Workshop.");
// One of the texts above, translated.
[[nodiscard]] QString text(const char *sourceText);
// "Something went wrong (STATUS). Try again."
[[nodiscard]] QString genericText(int status);

// The service origin (LUMAVESPER_SERVICE_ORIGIN, read once on first use), scheme, host and
// port only. Empty when the setting is not an https origin or a plain-http loopback one
// (127.0.0.1, ::1, localhost): then every request fails as a transport failure and nothing is
// sent.
[[nodiscard]] QUrl base();
// Whether an origin text is acceptable as the service origin; the normalised origin or empty.
[[nodiscard]] QUrl originFrom(const QString &text);

// "macos/" and the app's short version ("1.0.0" when there is none). The service relies on
// the "macos/" prefix.
[[nodiscard]] QString client();
[[nodiscard]] QString clientFor(const QString &version);

// The process's one network manager: no disk cache, cookies in memory only, redirects not
// followed (a 3xx is judged like any other status). Created on first use, owned by the
// application object.
[[nodiscard]] QNetworkAccessManager *session();

// A stalled request gives up after idleMs without data and after totalMs in all (20 s and
// 60 s); tests shorten them.
void setTimeouts(int idleMs, int totalMs);
[[nodiscard]] std::pair<int, int> timeouts();

// An id as exactly one percent-encoded path segment (everything but letters, digits and
// "-._~" encoded, "/", "?", "#", "%" and spaces included), so it cannot reach another path. An
// id of "." or ".." cannot be a segment at all: a request whose path holds one is not sent and
// fails as a transport failure (nothing for workshopItem).
[[nodiscard]] QString pathSegment(const QString &id);

// The most a response body may hold, by kind; a larger one is aborted as it arrives.
// API answers (account, likes, like, report, one Workshop item).
inline constexpr qint64 answerBytes = 1024 * 1024;
// The Workshop feed: room for WorkshopSkin::maxFeedSkins entries of ordinary size.
inline constexpr qint64 feedBytes = 2 * 1024 * 1024;

// Sends body as JSON with the given method to path (percent-encoded, beginning "/api/").
// Returns the response object ({} when the body is empty, not JSON or not an object) for any
// 2xx status; throws Failure otherwise. A body over answerBytes is a transport failure.
QCoro::Task<QJsonObject> call(QString path, QJsonObject body, QByteArray method = "POST");

struct Response {
    QByteArray body;
    int status = 0;
    // The body passed the limit and was dropped unread.
    bool tooLarge = false;
};
using Headers = QList<std::pair<QByteArray, QByteArray>>;
// GET of pathAndQuery (percent-encoded) with extra headers; judges no status. Throws Failure
// (status 0, the short transport text) when no response arrives. A body over bodyLimit is
// aborted as it arrives and comes back empty, with tooLarge set.
QCoro::Task<Response> get(QString pathAndQuery, Headers headers = {},
                          qint64 bodyLimit = answerBytes);

// Account endpoints.
struct SignedIn {
    QString token;
    QString email;
    bool operator==(const SignedIn &) const = default;
};
QCoro::Task<> startEmail(QString email);
QCoro::Task<SignedIn> verifyEmail(QString email, QString code);
QCoro::Task<QString> me(QString token);
QCoro::Task<> deleteAccount(QString token);

// Workshop endpoints.
QCoro::Task<QList<WorkshopSkin>> workshopFeed(QString sort);
QCoro::Task<std::optional<WorkshopSkin>> workshopItem(QString id, QString token);
QCoro::Task<QSet<QString>> workshopLikes(QString token);
struct LikeResult {
    bool liked = false;
    qint64 likes = 0;
    bool operator==(const LikeResult &) const = default;
};
QCoro::Task<LikeResult> likeSkin(QString id, bool like, QString token);
QCoro::Task<> reportSkin(QString id, QString reason, QString token);

} // namespace API
