#include "app/service/api.h"

#include "app/service/boundedbody.h"
#include "platform/logging.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <atomic>
#include <memory>

namespace API {
namespace {

std::atomic<int> g_idleMs{20'000};
std::atomic<int> g_totalMs{60'000};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// The request URL, or an empty one when there is no usable origin.
QUrl resolve(const QString &pathAndQuery)
{
    const QUrl origin = base();
    if (origin.isEmpty())
        return {};
    // Tolerant parsing encodes what a path may not hold and keeps existing %XX sequences.
    QUrl url(origin.toString(QUrl::FullyEncoded) + pathAndQuery, QUrl::TolerantMode);
    // "." and ".." segments (also as %2E, which is the same character) would take the request
    // to another path; such a URL is refused rather than sent.
    if (!url.isValid() || url.adjusted(QUrl::NormalizePathSegments) != url)
        return {};
    return url;
}

bool isSafeHeaderValue(const QByteArray &value)
{
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("x-lumavesper-client", client().toUtf8());
    request.setTransferTimeout(g_idleMs.load());
    // A 401 or 407 challenge is an answer like any other: with automatic reuse Qt would send
    // the request again on its own (NTLM's first message needs no credentials), and a like or a
    // report would reach the service twice.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

// Waits for the whole reply, aborting it when the total time runs out or its body passes
// `body`'s limit. Returns true when an HTTP response arrived in full within that limit; false on
// any transport failure and for a body over the limit (body->tooLarge() tells them apart).
QCoro::Task<bool> finish(QNetworkReply *reply, BoundedBody *body)
{
    QTimer::singleShot(g_totalMs.load(), reply, [reply] { reply->abort(); });
    if (!reply->isFinished())
        co_await reply;
    if (body->tooLarge())
        co_return false;
    const int error = reply->error();
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Network-layer errors (1-99) and a malformed response mean the exchange did not complete,
    // even when a status line had already arrived. Other errors only restate an HTTP status
    // (400 comes as ProtocolInvalidOperationError, 407 as a proxy error).
    const bool broken = (error > 0 && error < 100) || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::ProtocolUnknownError;
    co_return !broken && (hasStatus || error == QNetworkReply::NoError);
}

// For a log line: the network error's name, never the reply's text (it quotes the URL).
const char *whyFailed(QNetworkReply *reply, const BoundedBody *body)
{
    if (body->tooLarge())
        return "answer over its size limit";
    return QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QJsonObject parseObject(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

std::optional<qint64> integerOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger gives its default for a fraction or a value outside qint64; two different
    // defaults tell that apart from a real value.
    const qint64 value = v.toInteger(0);
    if (value != v.toInteger(1))
        return std::nullopt;
    return value;
}

QJsonObject accountBody(const QString &token)
{
    QJsonObject body;
    body.insert(u"account", token);
    return body;
}

} // namespace

Failure::Failure(int status_, QString message_)
    : status(status_)
    , message(std::move(message_))
    , m_what(message.toUtf8())
{
}

const char *Failure::what() const noexcept
{
    return m_what.constData();
}

QString text(const char *sourceText)
{
    return QCoreApplication::translate("API", sourceText);
}

QString genericText(int status)
{
    return QCoreApplication::translate("API", "Something went wrong (%1). Try again.").arg(status);
}

QUrl originFrom(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || !(url.path().isEmpty() || url.path() == u"/"))
        return {};
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == u"127.0.0.1" || host == u"::1" || host == u"localhost";
    if (scheme != u"https" && !(scheme == u"http" && loopback))
        return {};
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(host);
    origin.setPort(url.port());
    return origin;
}

QUrl base()
{
    static const QUrl value = originFrom(Settings::serviceOrigin());
    return value;
}

QString clientFor(const QString &version)
{
    return u"macos/"_qs + (version.isEmpty() ? u"1.0.0"_qs : version);
}

QString client()
{
    static const QString value = clientFor(Settings::version());
    return value;
}

QNetworkAccessManager *session()
{
    // Thread-safe static initialisation; the manager lives as long as the application object.
    static QNetworkAccessManager *const manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setCookieJar(new QNetworkCookieJar(m)); // in memory only
        m->setCache(nullptr);                      // nothing on disk
        // Redirects are answers like any other status: followed, one to another origin would
        // carry the account token there.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return manager;
}

void setTimeouts(int idleMs, int totalMs)
{
    g_idleMs = idleMs;
    g_totalMs = totalMs;
}

std::pair<int, int> timeouts()
{
    return {g_idleMs.load(), g_totalMs.load()};
}

QString pathSegment(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<QJsonObject> call(QString path, QJsonObject body, QByteArray method)
{
    const QUrl url = resolve(path);
    if (url.isEmpty()) {
        qCWarning(lcService).noquote() << method << path << "not sent: no usable service origin";
        throw Failure(0, text(kTransportText));
    }
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    ReplyPtr reply(session()->sendCustomRequest(request, method, data));
    auto *answer = new BoundedBody(reply.get(), {answerBytes});
    // An answer too large to be the service's (a portal, a proxy) is no answer.
    if (!co_await finish(reply.get(), answer)) {
        qCWarning(lcService).noquote()
            << method << path << "failed:" << whyFailed(reply.get(), answer);
        throw Failure(0, text(kTransportText));
    }
    const int status = statusOf(reply.get());
    const QJsonObject result = parseObject(answer->takeBody());
    if (status >= 200 && status <= 299)
        co_return result;
    qCWarning(lcService).noquote() << method << path << "failed: HTTP" << status;
    const QJsonValue error = result.value(u"error");
    throw Failure(status, error.isString() ? error.toString() : genericText(status));
}

QCoro::Task<Response> get(QString pathAndQuery, Headers headers, qint64 bodyLimit)
{
    const QUrl url = resolve(pathAndQuery);
    if (url.isEmpty()) {
        qCWarning(lcService).noquote() << "GET not sent: no usable service origin";
        throw Failure(0, text(kShortTransportText));
    }
    QNetworkRequest request = makeRequest(url);
    for (const auto &[name, value] : headers) {
        // A line break in a value would let it add headers of its own.
        if (!isSafeHeaderValue(name) || !isSafeHeaderValue(value)) {
            qCWarning(lcService).noquote()
                << "GET" << url.path() << "not sent: a header value holds a control character";
            throw Failure(0, text(kShortTransportText));
        }
        request.setRawHeader(name, value);
    }
    ReplyPtr reply(session()->get(request));
    auto *body = new BoundedBody(reply.get(), {bodyLimit});
    if (!co_await finish(reply.get(), body)) {
        qCWarning(lcService).noquote()
            << "GET" << url.path() << "failed:" << whyFailed(reply.get(), body);
        if (body->tooLarge())
            co_return Response{{}, statusOf(reply.get()), true};
        throw Failure(0, text(kShortTransportText));
    }
    if (const int status = statusOf(reply.get()); status < 200 || status > 299)
        qCWarning(lcService).noquote() << "GET" << url.path() << "failed: HTTP" << status;
    co_return Response{body->takeBody(), statusOf(reply.get())};
}

QCoro::Task<> startEmail(QString email)
{
    // Bodies are built outside co_await expressions: GCC 12 rejects braced lists there.
    QJsonObject body;
    body.insert(u"email", email);
    co_await call(u"/api/auth/email/start"_qs, body);
}

QCoro::Task<SignedIn> verifyEmail(QString email, QString code)
{
    QJsonObject body;
    body.insert(u"email", email);
    body.insert(u"code", code);
    body.insert(u"terms", true);
    const QJsonObject result = co_await call(u"/api/auth/email/verify"_qs, body);
    const QJsonValue token = result.value(u"account");
    const QJsonValue address = result.value(u"email");
    // An empty token is no sign-in: saved, it would leave the app signed out and hand the
    // browser side an empty token.
    if (!token.isString() || token.toString().isEmpty() || !address.isString())
        throw Failure(500, text(kSignInUnfinishedText));
    co_return SignedIn{token.toString(), address.toString()};
}

QCoro::Task<QString> me(QString token)
{
    const QJsonObject result = co_await call(u"/api/account/me"_qs, accountBody(token));
    co_return result.value(u"email").toString();
}

QCoro::Task<> deleteAccount(QString token)
{
    co_await call(u"/api/account/me"_qs, accountBody(token), "DELETE");
}

namespace {

// A feed of thousands of skins takes tens of milliseconds to decode: done on a pool thread, so
// the screen goes on drawing meanwhile.
QFuture<std::optional<Feed>> decodeFeedOffThread(QByteArray body)
{
    auto promise = std::make_shared<QPromise<std::optional<Feed>>>();
    QFuture<std::optional<Feed>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, body = std::move(body)] {
        promise->addResult(Feed::decode(body));
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<QList<WorkshopSkin>> workshopFeed(QString sort)
{
    const QString query = sort == u"new" ? u"new"_qs : u"top"_qs;
    const Response response = co_await get(u"/api/workshop/feed?sort="_qs + query, {}, feedBytes);
    if (response.status != 200 || response.tooLarge)
        throw Failure(response.status, text(kWorkshopUnavailableText));
    std::optional<Feed> feed = co_await decodeFeedOffThread(response.body);
    if (!feed)
        qCWarning(lcService) << "Workshop feed not decoded:" << response.body.size() << "bytes";
    co_return feed ? std::move(feed->skins) : QList<WorkshopSkin>();
}

QCoro::Task<std::optional<WorkshopSkin>> workshopItem(QString id, QString token)
{
    Response response;
    Headers headers;
    headers.append({QByteArrayLiteral("x-lumavesper-account"), token.toUtf8()});
    try {
        response = co_await get(u"/api/workshop/item/"_qs + pathSegment(id), headers);
    } catch (const Failure &) {
        co_return std::nullopt;
    }
    if (response.status != 200 || response.tooLarge)
        co_return std::nullopt;
    co_return WorkshopSkin::fromJson(response.body);
}

QCoro::Task<QSet<QString>> workshopLikes(QString token)
{
    QJsonObject result;
    try {
        result = co_await call(u"/api/workshop/likes"_qs, accountBody(token));
    } catch (const Failure &) {
        co_return {};
    }
    const QJsonValue ids = result.value(u"ids");
    if (!ids.isArray())
        co_return {};
    QSet<QString> out;
    for (const QJsonValue id : ids.toArray()) {
        if (!id.isString())
            co_return {};
        out.insert(id.toString());
    }
    co_return out;
}

QCoro::Task<LikeResult> likeSkin(QString id, bool like, QString token)
{
    QJsonObject body = accountBody(token);
    body.insert(u"like", like);
    const QJsonObject result =
        co_await call(u"/api/workshop/"_qs + pathSegment(id) + u"/like"_qs, body);
    const QJsonValue liked = result.value(u"liked");
    co_return LikeResult{liked.isBool() ? liked.toBool() : like,
                         integerOf(result.value(u"likes")).value_or(0)};
}

QCoro::Task<> reportSkin(QString id, QString reason, QString token)
{
    QJsonObject body = accountBody(token);
    body.insert(u"reason", reason);
    co_await call(u"/api/workshop/"_qs + pathSegment(id) + u"/report"_qs, body);
}

} // namespace API
