// The request core and the endpoints' status and body rules, over real HTTP against the local
// service with scripted answers.

#include "app/service/api.h"
#include "platform/settings.h"
#include "tests/support/localservice.h"
#include "tests/support/settle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using LVTest::settle;

namespace {

// Messages are compared character for character, so the curly apostrophe (U+2019) counts.
// API::call is expected to give the longer transport text, while API::get and the feed give the
// shorter one.
const QString kTransport = u"Can\u2019t reach Lumavesper. Check your connection and try again."_qs;
const QString kShortTransport = u"Can\u2019t reach Lumavesper. Check your connection."_qs;
const QString kWorkshop = u"Couldn\u2019t load the Workshop."_qs;
const QString kSignIn = u"Sign-in didn\u2019t finish. Try again."_qs;

// Builds a scripted answer that serves a single request. Tests in which a request may be repeated
// raise times to -1 themselves, so that the repeat meets the same answer.
LocalService::Fault answer(int status, const QByteArray &body,
                           const QByteArray &type = "application/json")
{
    LocalService::Fault f;
    f.status = status;
    f.body = body;
    f.contentType = type;
    f.times = 1;
    return f;
}

// A file that cannot be opened gives an empty body instead of an error. It then shows up only in
// the row that uses it: the good feed, for one, would not yield its two skins.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/service/data/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One local service is shared by all the tests, as are the API's origin and timeouts. A typical
// test scripts an answer for a path, runs the call to its end with settle, then checks both the
// outcome and the request as the service received it. Because the service outlives each test,
// request counts are only meaningful as differences.
class TestApiCore : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    // With nothing recorded this gives a default Request, so the caller's comparison of a target
    // or body fails instead of an empty result being dereferenced.
    [[nodiscard]] LocalService::Request last() const
    {
        const auto r = m_service->lastRequest();
        return r ? *r : LocalService::Request{};
    }

    // How many /api requests the service has received; -1 when it cannot tell.
    [[nodiscard]] qint64 requestCount() const
    {
        const auto [status, body] = m_service->request("GET", "/__test/last-request");
        if (status == 404) // none yet
            return 0;
        if (status != 200)
            return -1;
        // A missing or non-integer count also ends up as -1, which the caller's check for a count
        // of at least 0 catches.
        return QJsonDocument::fromJson(body).object().value(u"count").toInteger(-1);
    }

private Q_SLOTS:
    // The origin is known only once the service runs, so it goes into the environment after the
    // start and before the first use of API::base(). If the two differ, this slot fails and Qt
    // Test skips the tests, so no request goes to another origin.
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        QCOMPARE(API::base().toString(), m_service->origin());
    }

    // Runs before every test function and every data row. It undoes the short timeouts of the
    // stall tests and removes answers still in place, such as those with times -1, which would
    // otherwise reach the next row.
    void init()
    {
        API::setTimeouts(20'000, 60'000);
        QVERIFY(m_service->clearFaults());
    }

    // For API::call a 2xx status is a success whatever the body holds. An empty body, an array or
    // text that is not JSON becomes an empty object, so endpoints built on it see missing members
    // and not a parse error.
    void successBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("200 empty") << 200 << QByteArray() << QByteArray("{}");
        QTest::newRow("201 empty") << 201 << QByteArray() << QByteArray("{}");
        QTest::newRow("204") << 204 << QByteArray() << QByteArray("{}");
        QTest::newRow("299 object") << 299 << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})");
        QTest::newRow("200 array") << 200 << QByteArray("[1,2]") << QByteArray("{}");
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok") << QByteArray("{}");
    }
    void successBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QVERIFY(m_service->setFault(u"/api/probe"_qs, answer(status, body)));
        auto out = settle(API::call(u"/api/probe"_qs, QJsonObject{{u"x"_qs, 1}}));
        QVERIFY(!out.failure);
        // The expected text is parsed as well, so the comparison is between objects and does not
        // depend on spacing or member order.
        QCOMPARE(*out.value, QJsonDocument::fromJson(expected).object());
    }

    // The message is the body's "error" member when that is a string, and otherwise a general text
    // holding the status. Qt sorts these statuses into different kinds of reply error, so the
    // spread of codes shows that status and body come through for each kind.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("string error") << 401 << QByteArray(R"({"error":"Code expired."})")
                                      << QByteArray("application/json") << u"Code expired."_qs;
        QTest::newRow("numeric error")
            << 401 << QByteArray(R"({"error":7})") << QByteArray("application/json")
            << u"Something went wrong (401). Try again."_qs;
        // An empty string is still a string, so the message stays empty and the general text does
        // not step in.
        QTest::newRow("empty error string")
            << 422 << QByteArray(R"({"error":""})") << QByteArray("application/json") << QString();
        QTest::newRow("HTML 500") << 500 << QByteArray("<html><body><h1>Oops</h1></body></html>")
                                  << QByteArray("text/html")
                                  << u"Something went wrong (500). Try again."_qs;
        QTest::newRow("503 no body") << 503 << QByteArray() << QByteArray("text/plain")
                                     << u"Something went wrong (503). Try again."_qs;
        QTest::newRow("404 without error")
            << 404 << QByteArray(R"({"message":"x"})") << QByteArray("application/json")
            << u"Something went wrong (404). Try again."_qs;
        QTest::newRow("400") << 400 << QByteArray(R"({"error":"Bad code."})")
                             << QByteArray("application/json") << u"Bad code."_qs;
        // 7.5 is not a string, so it is passed over just like the 7 above and the text with 416 is
        // used.
        QTest::newRow("416") << 416 << QByteArray(R"({"error":7.5})")
                             << QByteArray("application/json")
                             << u"Something went wrong (416). Try again."_qs;
        QTest::newRow("403") << 403 << QByteArray(R"({"error":"No."})")
                             << QByteArray("application/json") << u"No."_qs;
        QTest::newRow("405") << 405 << QByteArray() << QByteArray("text/plain")
                             << u"Something went wrong (405). Try again."_qs;
        QTest::newRow("407") << 407 << QByteArray(R"({"error":"Proxy?"})")
                             << QByteArray("application/json") << u"Proxy?"_qs;
        QTest::newRow("599") << 599 << QByteArray(R"({"error":"Odd"})")
                             << QByteArray("application/json") << u"Odd"_qs;
        QTest::newRow("409") << 409 << QByteArray(R"({"error":"Taken"})")
                             << QByteArray("application/json") << u"Taken"_qs;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, message);
        QVERIFY(m_service->setFault(u"/api/probe"_qs, answer(status, body, type)));
        auto out = settle(API::call(u"/api/probe"_qs, {}));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, status);
        QCOMPARE(out.failure->message, message);
        // what() has to carry the same text encoded as UTF-8, including the empty message of the
        // 422 row.
        QCOMPARE(QString::fromUtf8(out.failure->what()), message);
    }

    void droppedConnectionIsTransportFailure_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("closed before answering") << false;
        QTest::newRow("body cut short") << true;
    }
    void droppedConnectionIsTransportFailure()
    {
        QFETCH(bool, cut);
        auto drop = answer(200, R"({"a":1})");
        // Exactly one of the two flags is set in each row: drop for a connection closed with no
        // answer, cut for one that ends partway through the body.
        drop.drop = !cut;
        drop.cut = cut;
        drop.times = -1; // Qt sends a request again once when a connection closes unanswered
        QVERIFY(m_service->setFault(u"/api/probe"_qs, drop));
        auto call = settle(API::call(u"/api/probe"_qs, {}));
        QVERIFY(call.failure);
        // Status 0 stands for no usable answer. That holds in the cut row too, although 200 was
        // the scripted status: a partial body is not passed on as a success.
        QCOMPARE(call.failure->status, 0);
        QCOMPARE(call.failure->message, kTransport);

        QVERIFY(m_service->setFault(u"/api/probe"_qs, drop));
        // API::get hands back statuses without judging them, so a lost connection is the kind of
        // failure it has to report itself, and it does so with the shorter text.
        auto get = settle(API::get(u"/api/probe"_qs));
        QVERIFY(get.failure);
        QCOMPARE(get.failure->status, 0);
        QCOMPARE(get.failure->message, kShortTransport);
    }

    void redirectsAreNotFollowed()
    {
        LocalService elsewhere; // another port is another origin
        QVERIFY(elsewhere.isRunning());
        // Covers a redirect within the same origin and one to another origin; neither may be
        // followed.
        for (const QString &origin : {m_service->origin(), elsewhere.origin()}) {
            // A client that follows a 307 repeats the method and the body, so following it here
            // would send the account token on to the new address.
            auto moved = answer(307, "");
            moved.times = -1;
            moved.headers = {{"Location", origin.toUtf8() + "/api/moved"}};
            QVERIFY(m_service->setFault(u"/api/probe"_qs, moved));
            QVERIFY(m_service->setFault(u"/api/workshop/item/k"_qs, moved));
            auto call =
                settle(API::call(u"/api/probe"_qs, QJsonObject{{u"account"_qs, u"tok"_qs}}));
            QVERIFY(call.failure);
            QCOMPARE(call.failure->status, 307);
            QCOMPARE(call.failure->message, u"Something went wrong (307). Try again."_qs);
            auto item = settle(API::workshopItem(u"k"_qs, u"secret-token"_qs));
            // The item lookup reports the redirect as no skin, whereas the call above reports it
            // as a failure with status 307.
            QVERIFY(!item.value->has_value());
            // The last request is still the one for the item, so /api/moved was not asked for on
            // the service's own origin. The check after the loop covers the other origin.
            QCOMPARE(last().target, u"/api/workshop/item/k"_qs);
        }
        QVERIFY(!elsewhere.lastRequest()); // the token went nowhere else
    }

    void stalledServerGivesUp_data()
    {
        // The idle limit bounds the time without any data, the total limit the whole request. The
        // delay holds back the answer and the drip sends it byte by byte, so each row can set off
        // one limit and not the other.
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<bool>("fails");
        // Nothing arrives: the idle limit ends it although the total one is far away.
        QTest::newRow("silent") << 300 << 60'000 << 5'000 << 0 << true;
        // A byte every 100 ms keeps it alive well past the idle limit...
        QTest::newRow("trickle within total") << 1000 << 20'000 << 0 << 100 << false;
        // ...but not past the total one (shorter than the idle one here, so only it can end it).
        QTest::newRow("trickle past total") << 1000 << 700 << 0 << 100 << true;
    }
    void stalledServerGivesUp()
    {
        QFETCH(int, idleMs);
        QFETCH(int, totalMs);
        QFETCH(int, delayMs);
        QFETCH(int, dripMs);
        QFETCH(bool, fails);
        auto stall = answer(200, R"({"slow":true})"); // 13 bytes: 1.3 s at the drip
        stall.delayMs = delayMs;
        stall.dripMs = dripMs;
        QVERIFY(m_service->setFault(u"/api/probe"_qs, stall));
        API::setTimeouts(idleMs, totalMs);
        auto out = settle(API::call(u"/api/probe"_qs, {}));
        // In the row that succeeds, the answer takes about 1.3 s against an idle limit of 1 s, so
        // it passes only if arriving bytes restart the idle timer. With a total of 700 ms the same
        // drip is ended about halfway.
        QCOMPARE(bool(out.failure), fails);
        if (fails) {
            // Giving up looks the same to the caller as a lost connection: status 0 and the
            // transport message.
            QCOMPARE(out.failure->status, 0);
            QCOMPARE(out.failure->message, kTransport);
        } else {
            QCOMPARE(out.value->value(u"slow"), QJsonValue(true));
        }
    }

    void stalledGetGivesUp()
    {
        auto stall = answer(200, "{}");
        stall.delayMs = 5'000;
        QVERIFY(m_service->setFault(u"/api/workshop/feed"_qs, stall));
        // Both limits run out well before the 5 s delay does, so the test ends quickly whichever
        // one acts.
        API::setTimeouts(300, 1000);
        auto feed = settle(API::workshopFeed(u"top"_qs));
        QVERIFY(feed.failure);
        QCOMPARE(feed.failure->status, 0);
        // With no status received, the feed shows the short transport text and not kWorkshop,
        // which feedAnswers expects once a status has arrived.
        QCOMPARE(feed.failure->message, kShortTransport);
    }

    void callSendsHeadersAndBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("POST") << QByteArray("POST");
        QTest::newRow("DELETE") << QByteArray("DELETE");
    }
    void callSendsHeadersAndBody()
    {
        QFETCH(QByteArray, method);
        // Neither value contains a space, so a space found in the body further down could only
        // come from indented JSON.
        const QJsonObject body{{u"account"_qs, u"tok"_qs}, {u"n"_qs, 2}};
        // The outcome is ignored on purpose: whatever the service answers, only the request it
        // recorded is checked.
        settle(API::call(u"/api/account/me"_qs, body, method));
        const auto r = last();
        QCOMPARE(r.method.toUtf8(), method);
        QCOMPARE(r.target, u"/api/account/me"_qs);
        QCOMPARE(r.header(u"content-type"_qs), u"application/json"_qs);
        QCOMPARE(r.header(u"x-lumavesper-client"_qs), u"macos/"_qs + Settings::version());
        QCOMPARE(r.json(), body);
        QVERIFY(!r.body.contains(' ')); // compact
        // Here the token travels inside the JSON body. The account header is used by workshopItem,
        // whose request has no JSON body to put it in.
        QVERIFY(!r.hasHeader(u"x-lumavesper-account"_qs));
    }

    void clientIdentifier_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("client");
        QTest::newRow("set") << u"2.3.1"_qs << u"macos/2.3.1"_qs;
        // An empty version falls back to 1.0.0, so the header never ends in a bare slash.
        QTest::newRow("none") << QString() << u"macos/1.0.0"_qs;
    }
    void clientIdentifier()
    {
        QFETCH(QString, version);
        QFETCH(QString, client);
        QCOMPARE(API::clientFor(version), client);
    }

    void getSendsNoContentType()
    {
        // A 503 with HTML would be a failure for API::call. API::get returns status and body as
        // they came and leaves the judgement to the endpoint that uses it.
        QVERIFY(m_service->setFault(u"/api/probe"_qs, answer(503, "<p>busy</p>", "text/html")));
        auto out = settle(API::get(u"/api/probe?a=1&b=two"_qs, {{"x-extra", "yes"}}));
        QVERIFY(!out.failure);
        QCOMPARE(out.value->status, 503); // not judged here
        QCOMPARE(out.value->body, QByteArray("<p>busy</p>"));
        const auto r = last();
        QCOMPARE(r.method, u"GET"_qs);
        // Path and query are passed as one string and must arrive unchanged, so the question mark
        // and ampersand may not be escaped as if they belonged to a path segment.
        QCOMPARE(r.target, u"/api/probe?a=1&b=two"_qs);
        QVERIFY(!r.hasHeader(u"content-type"_qs));
        QCOMPARE(r.header(u"x-extra"_qs), u"yes"_qs);
        QCOMPARE(r.header(u"x-lumavesper-client"_qs), API::client());
        QVERIFY(r.body.isEmpty());
    }

    // Only the exact lower-case "new" selects the new list. The other values here, "NEW" and the
    // empty string among them, fall back to "top" and are not passed on to the service.
    void feedSort_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("query");
        QTest::newRow("top") << u"top"_qs << u"top"_qs;
        QTest::newRow("TOP") << u"TOP"_qs << u"top"_qs;
        QTest::newRow("empty") << QString() << u"top"_qs;
        QTest::newRow("NEW") << u"NEW"_qs << u"top"_qs;
        QTest::newRow("new") << u"new"_qs << u"new"_qs;
    }
    void feedSort()
    {
        QFETCH(QString, sort);
        QFETCH(QString, query);
        auto out = settle(API::workshopFeed(sort));
        QVERIFY(!out.failure);
        QCOMPARE(last().target, u"/api/workshop/feed?sort="_qs + query);
        // The feed is requested without an account, so the header must be absent and not just
        // empty.
        QVERIFY(!last().hasHeader(u"x-lumavesper-account"_qs));
    }

    void feedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        // Holds the status the failure should carry, or -1 when the call should succeed. The count
        // is compared only in the rows that succeed.
        QTest::addColumn<int>("failure");
        QTest::newRow("empty list") << 200 << QByteArray(R"({"skins":[]})") << 0 << -1;
        // A missing "skins" member is read as an empty list, not as a broken answer.
        QTest::newRow("{}") << 200 << QByteArray("{}") << 0 << -1;
        // A single malformed entry empties the whole list, and the caller still gets a success and
        // no error.
        QTest::newRow("bad second entry") << 200 << fixture("feed-bad-second.json") << 0 << -1;
        QTest::newRow("good") << 200 << fixture("feed-good.json") << 2 << -1;
        // The feed accepts 200 alone. A 204 or 201 is a failure here even with valid skins in the
        // body, unlike API::call, which takes 2xx statuses as success.
        QTest::newRow("204") << 204 << QByteArray() << 0 << 204;
        QTest::newRow("201 with skins") << 201 << fixture("feed-good.json") << 0 << 201;
        QTest::newRow("500 with error") << 500 << QByteArray(R"({"error":"down"})") << 0 << 500;
    }
    void feedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(int, failure);
        QVERIFY(m_service->setFault(u"/api/workshop/feed"_qs, answer(status, body)));
        auto out = settle(API::workshopFeed(u"top"_qs));
        if (failure >= 0) {
            QVERIFY(out.failure);
            QCOMPARE(out.failure->status, failure);
            // The service's own text, such as "down" in the last row, is not shown; a wrong status
            // gives the fixed Workshop message instead.
            QCOMPARE(out.failure->message, kWorkshop);
        } else {
            QVERIFY(!out.failure);
            QCOMPARE(out.value->size(), count);
        }
    }

    // The lookup has two outcomes, a skin or none. None covers a 404, a skin under a status other
    // than 200, a skin lacking required members, and a body that is not JSON.
    void itemAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::newRow("200 skin")
            << 200
            << QByteArray(R"({"id":"k","title":"T","creator":"c","posterUrl":"p","videoUrl":"v"})")
            << true;
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"gone"})") << false;
        QTest::newRow("201 skin") << 201
                                  << QByteArray(
                                         R"({"id":"k","title":"T","creator":"c","posterUrl":"p"})")
                                  << false;
        QTest::newRow("200 bad skin") << 200 << QByteArray(R"({"id":"k"})") << false;
        QTest::newRow("200 HTML") << 200 << QByteArray("<html>") << false;
    }
    void itemAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        QVERIFY(m_service->setFault(u"/api/workshop/item/k"_qs, answer(status, body)));
        auto out = settle(API::workshopItem(u"k"_qs, u"token-1"_qs));
        // Even the 404 row must come through without a failure; an item that is gone is an
        // ordinary result for the caller.
        QVERIFY(!out.failure);
        QCOMPARE(out.value->has_value(), found);
        if (found)
            QCOMPARE(out.value->value().videoUrl, std::optional<QString>(u"v"_qs));
        const auto r = last();
        QCOMPARE(r.target, u"/api/workshop/item/k"_qs);
        QCOMPARE(r.header(u"x-lumavesper-account"_qs), u"token-1"_qs);
    }

    // A lost connection also ends as an empty result, so the caller cannot tell it from an item
    // that does not exist.
    void itemNeverThrows()
    {
        auto drop = answer(200, "{}");
        drop.drop = true;
        QVERIFY(m_service->setFault(u"/api/workshop/item/k"_qs, drop));
        auto out = settle(API::workshopItem(u"k"_qs, u"t"_qs));
        QVERIFY(!out.failure);
        QVERIFY(!out.value->has_value());
    }

    void tokenCannotAddHeaders()
    {
        // Leaves a known last request behind. If the lookup below sent anything, the recorded
        // target would no longer be /api/probe.
        settle(API::call(u"/api/probe"_qs, {}));
        // A carriage return and line feed end a header line, so this token would start a second
        // header, x-evil, if it were written out as given. The lookup answers with no skin
        // instead.
        auto out = settle(API::workshopItem(u"k"_qs, u"t\r\nx-evil: 1"_qs));
        QVERIFY(!out.failure);
        QVERIFY(!out.value->has_value());
        QCOMPARE(last().target, u"/api/probe"_qs); // nothing was sent
    }

    // Each member of the answer is read on its own. A missing or mistyped "liked" falls back to
    // what was asked for, and a missing or mistyped "likes" to 0, so a bare answer still gives a
    // full result.
    void likeAnswers_data()
    {
        QTest::addColumn<bool>("like");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("liked");
        QTest::addColumn<qint64>("likes");
        QTest::newRow("likes only") << true << QByteArray(R"({"likes":5})") << true << qint64(5);
        QTest::newRow("empty, like") << true << QByteArray("{}") << true << qint64(0);
        QTest::newRow("empty, unlike") << false << QByteArray("{}") << false << qint64(0);
        // When the service does send "liked", it wins over the request: a like was asked for and
        // false is reported.
        QTest::newRow("both") << true << QByteArray(R"({"liked":false,"likes":12})") << false
                              << qint64(12);
        // "yes" is not a boolean, so the requested false stands; 2.5 is not a whole number, so the
        // count is 0 and not 2.
        QTest::newRow("wrong types")
            << false << QByteArray(R"({"liked":"yes","likes":2.5})") << false << qint64(0);
        QTest::newRow("likes as string")
            << true << QByteArray(R"({"likes":"7"})") << true << qint64(0);
        QTest::newRow("204") << true << QByteArray() << true << qint64(0);
    }
    void likeAnswers()
    {
        QFETCH(bool, like);
        QFETCH(QByteArray, body);
        QFETCH(bool, liked);
        QFETCH(qint64, likes);
        // An empty body is sent as 204, so that row also covers an answer with no content.
        QVERIFY(m_service->setFault(u"/api/workshop/s1/like"_qs,
                                    answer(body.isEmpty() ? 204 : 200, body)));
        auto out = settle(API::likeSkin(u"s1"_qs, like, u"tok"_qs));
        QVERIFY(!out.failure);
        QCOMPARE(*out.value, (API::LikeResult{liked, likes}));
        QCOMPARE(last().json(), (QJsonObject{{u"account"_qs, u"tok"_qs}, {u"like"_qs, like}}));
    }

    // Unlike the feed, a like passes on the service's own message, following the rules tested in
    // failures.
    void likeFailureIsMapped()
    {
        QVERIFY(m_service->setFault(u"/api/workshop/s1/like"_qs,
                                    answer(401, R"({"error":"Sign in."})")));
        auto out = settle(API::likeSkin(u"s1"_qs, true, u"tok"_qs));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, 401);
        QCOMPARE(out.failure->message, u"Sign in."_qs);
    }

    // A challenge is answered like any other status: Qt must not send the request again with
    // credentials of its own (NTLM's first message, a Kerberos ticket, cached ones), so a like
    // or a report reaches the service once.
    void challengesAreNotAnswered_data()
    {
        QTest::addColumn<int>("status");
        // A flat list of header name and value in turn, which lets one row send the same header
        // twice, as the row with Negotiate and then NTLM does.
        QTest::addColumn<QByteArrayList>("challenges");
        const QByteArray www = "WWW-Authenticate";
        const QByteArray proxy = "Proxy-Authenticate";
        QTest::newRow("Basic") << 401 << QByteArrayList{www, "Basic realm=\"lumavesper\""};
        QTest::newRow("NTLM") << 401 << QByteArrayList{www, "NTLM"};
        QTest::newRow("Negotiate") << 401 << QByteArrayList{www, "Negotiate"};
        QTest::newRow("Negotiate, then NTLM")
            << 401 << QByteArrayList{www, "Negotiate", www, "NTLM"};
        QTest::newRow("Digest") << 401
                                << QByteArrayList{
                                       www, "Digest realm=\"lv\", nonce=\"abc\", qop=\"auth\""};
        QTest::newRow("proxy Basic") << 407 << QByteArrayList{proxy, "Basic realm=\"proxy\""};
        QTest::newRow("proxy NTLM") << 407 << QByteArrayList{proxy, "NTLM"};
        QTest::newRow("proxy Negotiate") << 407 << QByteArrayList{proxy, "Negotiate"};
    }
    void challengesAreNotAnswered()
    {
        QFETCH(int, status);
        QFETCH(QByteArrayList, challenges);
        LocalService::Fault fault = answer(status, R"({"error":"Sign in again."})");
        fault.times = -1; // every request, a resent one too, is challenged again
        // Takes two entries per step; the bound i + 1 keeps a name without a value from reading
        // past the end.
        for (qsizetype i = 0; i + 1 < challenges.size(); i += 2)
            fault.headers.append({challenges[i], challenges[i + 1]});
        QVERIFY(m_service->setFault(u"/api/workshop/s1/like"_qs, fault));
        QVERIFY(m_service->setFault(u"/api/workshop/s1/report"_qs, fault));

        // The service has counted since it started, earlier tests included, so only the growth
        // from here on says anything.
        const qint64 before = requestCount();
        QVERIFY(before >= 0);
        auto like = settle(API::likeSkin(u"s1"_qs, true, u"tok"_qs));
        QVERIFY(like.failure);
        QCOMPARE(like.failure->status, status);
        QCOMPARE(like.failure->message, u"Sign in again."_qs);
        // Exactly one more request: a hidden resend would make it two, even if the caller saw the
        // same failure.
        QCOMPARE(requestCount(), before + 1);
        // Checks the request itself too, since credentials could also be sent along on the first
        // try without any resend.
        QVERIFY(!last().hasHeader(u"authorization"_qs));
        QVERIFY(!last().hasHeader(u"proxy-authorization"_qs));

        auto report = settle(API::reportSkin(u"s1"_qs, u"spam"_qs, u"tok"_qs));
        QVERIFY(report.failure);
        QCOMPARE(report.failure->status, status);
        QCOMPARE(requestCount(), before + 2);

        // Nothing was remembered for the next request either.
        auto again = settle(API::likeSkin(u"s1"_qs, false, u"tok"_qs));
        QVERIFY(again.failure);
        QCOMPARE(requestCount(), before + 3);
        QVERIFY(!last().hasHeader(u"authorization"_qs));
    }

    // An answer that cannot be used gives an empty set and not a failure, an expired sign-in (401)
    // included, so the caller simply sees no likes.
    void likesAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");
        // The repeated "a" folds away because the result is a set; the order of the ids is lost
        // with it.
        QTest::newRow("ids") << 200 << QByteArray(R"({"ids":["a","b","a"]})")
                             << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("missing") << 200 << QByteArray("{}") << QStringList();
        QTest::newRow("not an array") << 200 << QByteArray(R"({"ids":"a"})") << QStringList();
        // One entry that is not a string discards the whole list; the valid "a" is not kept.
        QTest::newRow("not all strings")
            << 200 << QByteArray(R"({"ids":["a",1]})") << QStringList();
        QTest::newRow("401") << 401 << QByteArray(R"({"error":"x"})") << QStringList();
        QTest::newRow("500 HTML") << 500 << QByteArray("<html>") << QStringList();
    }
    void likesAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QVERIFY(m_service->setFault(u"/api/workshop/likes"_qs, answer(status, body)));
        auto out = settle(API::workshopLikes(u"tok"_qs));
        QVERIFY(!out.failure);
        QCOMPARE(*out.value, QSet<QString>(ids.begin(), ids.end()));
        QCOMPARE(last().json(), (QJsonObject{{u"account"_qs, u"tok"_qs}}));
    }

    void reportSendsReason()
    {
        // For a report only the status matters, so a body that is not JSON does no harm under a
        // 200.
        QVERIFY(m_service->setFault(u"/api/workshop/s1/report"_qs, answer(200, "<ignored>")));
        auto out = settle(API::reportSkin(u"s1"_qs, u"spam"_qs, u"tok"_qs));
        // A report returns no value, so done is what shows that the call finished and did not
        // merely fail to report an error.
        QVERIFY(!out.failure && out.done);
        QCOMPARE(last().json(),
                 (QJsonObject{{u"account"_qs, u"tok"_qs}, {u"reason"_qs, u"spam"_qs}}));
        QVERIFY(m_service->setFault(u"/api/workshop/s1/report"_qs, answer(500, "")));
        auto failed = settle(API::reportSkin(u"s1"_qs, u"spam"_qs, u"tok"_qs));
        QVERIFY(failed.failure);
        QCOMPARE(failed.failure->message, u"Something went wrong (500). Try again."_qs);
    }

    // Signing in needs an account that is a non-empty string, and an email. Extra members such as
    // "x" are ignored.
    void verifyAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("both") << QByteArray(R"({"account":"t1","email":"a@b.co","x":1})") << true;
        QTest::newRow("no email") << QByteArray(R"({"account":"t1"})") << false;
        QTest::newRow("numeric account")
            << QByteArray(R"({"account":5,"email":"a@b.co"})") << false;
        QTest::newRow("empty account") << QByteArray(R"({"account":"","email":"a@b.co"})") << false;
        QTest::newRow("null account")
            << QByteArray(R"({"account":null,"email":"a@b.co"})") << false;
        // An empty body counts as an empty object in API::call, so it fails here for lack of both
        // members and not because of its status.
        QTest::newRow("empty") << QByteArray() << false;
    }
    void verifyAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QVERIFY(m_service->setFault(u"/api/auth/email/verify"_qs, answer(200, body)));
        auto out = settle(API::verifyEmail(u"a@b.co"_qs, u"123456"_qs));
        // Checked before the result, because the request must be the same whether or not the
        // answer turns out usable. Agreement to the terms goes along with the code.
        QCOMPARE(last().json(),
                 (QJsonObject{{u"email"_qs, u"a@b.co"_qs},
                              {u"code"_qs, u"123456"_qs},
                              {u"terms"_qs, true}}));
        if (ok) {
            QVERIFY(!out.failure);
            QCOMPARE(*out.value, (API::SignedIn{u"t1"_qs, u"a@b.co"_qs}));
        } else {
            QVERIFY(out.failure);
            // The service answered 200; the 500 comes from the client, which uses it to report an
            // answer it cannot sign in with.
            QCOMPARE(out.failure->status, 500);
            QCOMPARE(out.failure->message, kSignIn);
        }
    }

    // startEmail needs nothing from the body, so an empty 200 is enough. API::me reads the email,
    // and an absent or non-string one gives an empty string and no failure.
    void startAndMeBodies()
    {
        QVERIFY(m_service->setFault(u"/api/auth/email/start"_qs, answer(200, "")));
        auto start = settle(API::startEmail(u"a@b.co"_qs));
        QVERIFY(!start.failure && start.done);
        QCOMPARE(last().json(), (QJsonObject{{u"email"_qs, u"a@b.co"_qs}}));

        QVERIFY(m_service->setFault(u"/api/account/me"_qs, answer(200, "{}")));
        auto me = settle(API::me(u"tok"_qs));
        QVERIFY(!me.failure);
        QCOMPARE(*me.value, QString());
        // Reading the account is a POST, which lets the token travel in the body and keeps it out
        // of the URL.
        QCOMPARE(last().method, u"POST"_qs);
        QCOMPARE(last().json(), (QJsonObject{{u"account"_qs, u"tok"_qs}}));

        QVERIFY(m_service->setFault(u"/api/account/me"_qs, answer(200, R"({"email":3})")));
        QCOMPARE(*settle(API::me(u"tok"_qs)).value, QString());
    }

    // The same path as API::me, told apart by the method alone. DELETE carries a JSON body here,
    // so the content type has to be set as it is for a POST.
    void deleteSendsBody()
    {
        QVERIFY(m_service->setFault(u"/api/account/me"_qs, answer(204, "")));
        auto out = settle(API::deleteAccount(u"tok"_qs));
        QVERIFY(!out.failure && out.done);
        const auto r = last();
        QCOMPARE(r.method, u"DELETE"_qs);
        QCOMPARE(r.header(u"content-type"_qs), u"application/json"_qs);
        QCOMPARE(r.json(), (QJsonObject{{u"account"_qs, u"tok"_qs}}));
    }

    // Letters, digits, hyphen, dot, underscore and tilde stay as they are, and the other
    // characters used here become percent escapes of their UTF-8 bytes, so ü turns into C3 BC. An
    // id can then not end its segment or start a query.
    void idsStayInTheirSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << u"neon-tide_2.b~"_qs << u"neon-tide_2.b~"_qs;
        QTest::newRow("slash") << u"a/b"_qs << u"a%2Fb"_qs;
        QTest::newRow("query") << u"a?like=0"_qs << u"a%3Flike%3D0"_qs;
        QTest::newRow("fragment") << u"a#b"_qs << u"a%23b"_qs;
        // The percent sign is escaped as well. Left alone, 100%2F would be decoded by the service
        // as "100/", a different id.
        QTest::newRow("percent") << u"100%2F"_qs << u"100%252F"_qs;
        QTest::newRow("space") << u"a b"_qs << u"a%20b"_qs;
        // The dots stay, but with the slashes escaped the whole text is one segment, so there is
        // nothing to climb out of.
        QTest::newRow("climb") << u"../../account/me"_qs << u"..%2F..%2Faccount%2Fme"_qs;
        QTest::newRow("dots inside") << u"a..b"_qs << u"a..b"_qs;
        QTest::newRow("unicode") << u"ü"_qs << u"%C3%BC"_qs;
    }
    void idsStayInTheirSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        QCOMPARE(API::pathSegment(id), segment);

        // Looks at the target the service received, not just at pathSegment, because a URL class
        // may decode or tidy a path while building the request. An id escaped twice or decoded
        // early would show up here.
        settle(API::likeSkin(id, true, u"tok"_qs));
        QCOMPARE(last().target, u"/api/workshop/"_qs + segment + u"/like"_qs);
        settle(API::reportSkin(id, u"other"_qs, u"tok"_qs));
        QCOMPARE(last().target, u"/api/workshop/"_qs + segment + u"/report"_qs);
        settle(API::workshopItem(id, u"tok"_qs));
        QCOMPARE(last().target, u"/api/workshop/item/"_qs + segment);
    }

    // Dots need no escaping, so encoding cannot defuse these two: as a whole segment, "." and ".."
    // are resolved away when a URL is normalised, and ".." would turn /api/workshop/../like into
    // /api/like.
    void dotSegmentIdsAreNotSent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot") << u"."_qs;
        QTest::newRow("dot dot") << u".."_qs;
    }
    void dotSegmentIdsAreNotSent()
    {
        QFETCH(QString, id);
        // Sets a marker as the last request; the check at the end proves that none of the three
        // calls after it reached the service.
        settle(API::call(u"/api/probe"_qs, {}));
        auto like = settle(API::likeSkin(id, true, u"tok"_qs));
        QVERIFY(like.failure);
        QCOMPARE(like.failure->status, 0);
        // The refusal looks like a lost connection to the caller, with status 0 and the transport
        // message, although nothing was tried.
        QCOMPARE(like.failure->message, kTransport);
        auto report = settle(API::reportSkin(id, u"spam"_qs, u"tok"_qs));
        QVERIFY(report.failure);
        QCOMPARE(report.failure->status, 0);
        auto item = settle(API::workshopItem(id, u"tok"_qs));
        QVERIFY(!item.value->has_value());
        QCOMPARE(last().target, u"/api/probe"_qs);
    }

    // An accepted text comes back as a bare origin: the trailing slash goes, the host is
    // lower-cased and a port is kept. An empty expected value means the text is refused.
    void origins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("origin");
        QTest::newRow("https") << u"https://lumavesper.com"_qs << u"https://lumavesper.com"_qs;
        QTest::newRow("https slash")
            << u"https://lumavesper.com/"_qs << u"https://lumavesper.com"_qs;
        QTest::newRow("https port")
            << u"https://Lumavesper.com:8443"_qs << u"https://lumavesper.com:8443"_qs;
        // Plain http is accepted just for the local machine, in its usual v4, v6 and name forms;
        // for other hosts https is required.
        QTest::newRow("loopback v4") << u"http://127.0.0.1:8080"_qs << u"http://127.0.0.1:8080"_qs;
        QTest::newRow("loopback v6") << u"http://[::1]:9"_qs << u"http://[::1]:9"_qs;
        QTest::newRow("localhost") << u"http://localhost:3000"_qs << u"http://localhost:3000"_qs;
        QTest::newRow("plain http") << u"http://lumavesper.com"_qs << QString();
        // The exception is for exact hosts, so another address from the loopback range does not
        // qualify, nor does a name that merely begins with localhost.
        QTest::newRow("other 127") << u"http://127.0.0.2"_qs << QString();
        QTest::newRow("lookalike") << u"http://localhost.evil.example"_qs << QString();
        // An origin is scheme, host and port only. A path, a user or a query makes the text
        // invalid; these parts are not quietly cut off.
        QTest::newRow("path") << u"https://lumavesper.com/api"_qs << QString();
        QTest::newRow("user") << u"https://me@lumavesper.com"_qs << QString();
        QTest::newRow("query") << u"https://lumavesper.com?x=1"_qs << QString();
        QTest::newRow("ftp") << u"ftp://lumavesper.com"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("not a URL") << u"lumavesper"_qs << QString();
    }
    void origins()
    {
        QFETCH(QString, text);
        QFETCH(QString, origin);
        // A refused text gives an empty URL, which prints as an empty string and so matches the
        // QString() in the rows.
        QCOMPARE(API::originFrom(text).toString(), origin);
    }
};

// Network replies need a running event loop and so an application object, but no window system,
// which lets the tests run without a display.
QTEST_GUILESS_MAIN(TestApiCore)
#include "tst_apicore.moc"
