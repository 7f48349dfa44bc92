// The local service keeps the service's contract: codes, accounts, the Workshop and its media.

#include "tests/support/localservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QTest>

namespace {

// A body that is not JSON gives a null document and so an empty object. Lookups in it yield empty
// strings, zeros or empty arrays, so a malformed answer shows up as a failed comparison in the
// test that asked for it.
QJsonObject object(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// All tests share one service started by initTestCase, and Qt Test runs the slots in the order
// they are declared. Accounts, likes, sent codes and the moved clock therefore carry over from one
// test to the next. Tests that ask for codes each use addresses of their own, so that they do not
// use up each other's allowance of starts; a new test should do the same.
class TestDevService : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    // Runs the whole sign-in: start issues a code, lastCode fetches it, and verify trades it for
    // an account token. The result is empty when verify does not answer 200. Every call spends one
    // of the five starts that rateLimited shows an address to have.
    QString signIn(const QString &email)
    {
        m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}}));
        const auto [status, body] =
            m_service->request("POST", "/api/auth/email/verify",
                               json({{u"email"_qs, email},
                                     {u"code"_qs, m_service->lastCode(email)},
                                     {u"terms"_qs, true}}));
        return status == 200 ? object(body).value(u"account").toString() : QString();
    }

    // Any answer other than 200 becomes an empty array, over which a checking loop passes without
    // testing anything. Callers that loop should also check the size or the content.
    QJsonArray feed(const QByteArray &sort)
    {
        const auto [status, body] = m_service->request("GET", "/api/workshop/feed?sort=" + sort);
        return status == 200 ? object(body).value(u"skins").toArray() : QJsonArray();
    }

private Q_SLOTS:
    // Qt Test calls this before the first test and runs none of them if it fails, so the tests can
    // use m_service without checking the pointer. The banner serves as the failure message.
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
    }

    // JSON answers are gzip-compressed for a client that takes gzip (at an ordinary level, never
    // Brotli at its slowest), and plain for one that does not.
    void compressesJsonOrdinarily_data()
    {
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("gzip and br") << QByteArray("gzip, deflate, br") << true;
        // A client that takes only Brotli gets the plain body, because gzip is the only
        // compression the test accepts.
        QTest::newRow("br only") << QByteArray("br") << false;
        QTest::newRow("none") << QByteArray() << false;
    }
    // Talks over a bare socket so that the test sees the exact header lines and the body bytes
    // still compressed.
    void compressesJsonOrdinarily()
    {
        QFETCH(QByteArray, accept);
        QFETCH(bool, gzip);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"),
                             quint16(QUrl(m_service->origin()).port()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray request =
            "GET /api/workshop/feed?sort=top HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        // The row with no value leaves the header out altogether, which is a different request
        // from one with an empty Accept-Encoding.
        if (!accept.isEmpty())
            request += "Accept-Encoding: " + accept + "\r\n";
        socket.write(request + "\r\n");
        QByteArray in;
        // The request says Connection: close, so the end of the answer is the closing of the
        // socket, which makes waitForReadyRead return false. The read after the loop collects
        // whatever arrived together with the close.
        while (socket.waitForReadyRead(5000))
            in += socket.readAll();
        in += socket.readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        QVERIFY(in.startsWith("HTTP/1.1 200") && end > 0);
        // Header names and the coding are case-insensitive, so the head is lowered before the
        // search. The leading line break in the pattern ties the match to the start of a header
        // line.
        const QByteArray head = in.left(end).toLower();
        QCOMPARE(head.contains("\r\ncontent-encoding: gzip"), gzip);
        QVERIFY(!head.contains("content-encoding: br"));
        QByteArray body = in.mid(end + 4);
        if (gzip) {
            // Qt's own inflate reads a zlib stream; a gzip member starts with 1f 8b.
            QVERIFY(body.startsWith("\x1f\x8b"));
        } else {
            QVERIFY(!object(body).value(u"skins").toArray().isEmpty());
        }
    }

    void firstLineNamesThePort()
    {
        QCOMPARE(m_service->banner(),
                 u"listening on http://127.0.0.1:"_qs + QString::number(m_service->port()));
    }

    // Asks for three codes for one address, which stays below the limit of five, and compares each
    // with the line printed on the console.
    void codesArePrintedAndFresh()
    {
        const QString email = u"codes@example.com"_qs;
        QSet<QString> codes;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(
                m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}}))
                    .first,
                200);
            const QString code = m_service->lastCode(email);
            QVERIFY(QRegularExpression(u"^[0-9]{6}$"_qs).match(code).hasMatch());
            // The console text comes by another way than the HTTP answer and may arrive after it,
            // so this check retries instead of looking once.
            QTRY_VERIFY(
                m_service->console().contains(u"code for codes@example.com: "_qs + code + u'\n'));
            codes.insert(code);
        }
        // Three six-digit draws coincide with odds of about one in 500,000.
        QVERIFY(codes.size() >= 2);
        // Only the newest code is valid.
        const QString newest = m_service->lastCode(email);
        const auto [status, body] = m_service->request(
            "POST", "/api/auth/email/verify",
            json({{u"email"_qs, email}, {u"code"_qs, newest}, {u"terms"_qs, true}}));
        QCOMPARE(status, 200);
        QCOMPARE(object(body).value(u"email").toString(), email);
        QVERIFY(object(body).value(u"account").toString().size() >= 32);
    }

    void rejectsBadStarts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no address") << QByteArray("{}");
        QTest::newRow("no at sign") << QByteArray(R"({"email":"nobody"})");
        QTest::newRow("line break") << QByteArray(R"({"email":"a@b.co\ncode for x@y.z: 123456"})");
        QTest::newRow("not JSON") << QByteArray("email=a@b.co");
    }
    void rejectsBadStarts()
    {
        QFETCH(QByteArray, body);
        const auto [status, reply] = m_service->request("POST", "/api/auth/email/start", body);
        QCOMPARE(status, 400);
        QVERIFY(!object(reply).value(u"error").toString().isEmpty());
        QVERIFY(!m_service->console().contains(u"x@y.z"_qs));
    }

    // Of eight starts in a row the first five are accepted. After the loop, status and body hold
    // the eighth answer, so the checks below look at a refusal.
    void rateLimited()
    {
        const QString email = u"busy@example.com"_qs;
        int status = 0;
        QByteArray body;
        int accepted = 0;
        for (int i = 0; i < 8; ++i) {
            // std::tie assigns to the variables declared before the loop; a structured binding
            // would make new ones that are gone when the loop ends.
            std::tie(status, body) =
                m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}}));
            if (status == 200)
                ++accepted;
        }
        QCOMPARE(accepted, 5);
        QCOMPARE(status, 429);
        QVERIFY(!object(body).value(u"error").toString().isEmpty());
        // Moves the service's clock past the limit's window instead of waiting eleven minutes. The
        // clock is not moved back, so later tests run at the shifted time.
        QVERIFY(m_service->advanceClock(11 * 60));
        QCOMPARE(
            m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}})).first,
            200);
    }

    // Neither a wrong code nor a missing consent uses up the code: after both refusals the same
    // code still signs in.
    void verifyRules()
    {
        const QString email = u"verify@example.com"_qs;
        m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}}));
        const QString code = m_service->lastCode(email);
        const auto verify = [&](const QJsonObject &o) {
            return m_service->request("POST", "/api/auth/email/verify", json(o));
        };
        // Picks a code sure to differ from the real one: 000000, or 000001 in the rare case that
        // 000000 was drawn.
        const QString wrong = code == u"000000" ? u"000001"_qs : u"000000"_qs;
        auto [status, body] =
            verify({{u"email"_qs, email}, {u"code"_qs, wrong}, {u"terms"_qs, true}});
        QCOMPARE(status, 400);
        QVERIFY(object(body).value(u"error").isString());
        std::tie(status, body) = verify({{u"email"_qs, email}, {u"code"_qs, code}});
        QCOMPARE(status, 400); // no terms
        std::tie(status, body) =
            verify({{u"email"_qs, email}, {u"code"_qs, code}, {u"terms"_qs, true}});
        QCOMPARE(status, 200);
        const QString first = object(body).value(u"account").toString();
        // Signing in again gives the same account another token; both work.
        const QString second = signIn(email);
        QVERIFY(!second.isEmpty() && second != first);
        for (const QString &token : {first, second}) {
            const auto me =
                m_service->request("POST", "/api/account/me", json({{u"account"_qs, token}}));
            QCOMPARE(me.first, 200);
            QCOMPARE(object(me.second).value(u"email").toString(), email);
        }
        // Codes are meant to be printed, account tokens are not: neither token may have reached
        // the console.
        QVERIFY(!m_service->console().contains(first));
        QVERIFY(!m_service->console().contains(second));
    }

    // The fifth wrong guess is answered with 429 and ends the code. The right code then gets 400,
    // the same status as a wrong one, so it cannot be used even by someone who knows it.
    void guessingEndsTheCode()
    {
        const QString email = u"guess@example.com"_qs;
        m_service->request("POST", "/api/auth/email/start", json({{u"email"_qs, email}}));
        const QString code = m_service->lastCode(email);
        int status = 0;
        for (int i = 0; i < 5; ++i) {
            // Adds 1 to 5 to the real code and wraps at a million, so that no guess can hit it.
            // For 999998 the guesses are 999999, 000000, 000001, 000002 and 000003; the padding
            // keeps the leading zeros.
            const QString wrong =
                QStringLiteral("%1").arg((code.toInt() + 1 + i) % 1000000, 6, 10, QChar(u'0'));
            status = m_service
                         ->request(
                             "POST", "/api/auth/email/verify",
                             json({{u"email"_qs, email}, {u"code"_qs, wrong}, {u"terms"_qs, true}}))
                         .first;
        }
        QCOMPARE(status, 429);
        QCOMPARE(
            m_service
                ->request("POST", "/api/auth/email/verify",
                          json({{u"email"_qs, email}, {u"code"_qs, code}, {u"terms"_qs, true}}))
                .first,
            400);
    }

    // The token travels in the body of the DELETE. Without it the answer is 401 and the account
    // stays, as the successful delete after it shows. Once the account is gone its token is
    // refused too.
    void deleteNeedsItsBody()
    {
        const QString token = signIn(u"leaving@example.com"_qs);
        QVERIFY(!token.isEmpty());
        QCOMPARE(m_service->request("DELETE", "/api/account/me", "{}").first, 401);
        QCOMPARE(
            m_service->request("DELETE", "/api/account/me", json({{u"account"_qs, token}})).first,
            200);
        QCOMPARE(
            m_service->request("POST", "/api/account/me", json({{u"account"_qs, token}})).first,
            401);
    }

    void seedIsVaried()
    {
        const QJsonArray skins = feed("top");
        QVERIFY(skins.size() >= 12);
        QSet<QString> classes;
        QSet<double> rates;
        for (const QJsonValue v : skins) {
            const QJsonObject s = v.toObject();
            // Sizes are sorted into classes by the longer side, so portrait videos count like
            // landscape ones: 1080 by 1920 is 1080p. Only the 720p step looks at the shorter side,
            // so 1280 by 720 qualifies although its longer side is below 1920.
            const int w = s.value(u"width").toInt(), h = s.value(u"height").toInt();
            const int longSide = std::max(w, h), shortSide = std::min(w, h);
            classes.insert(longSide >= 3840       ? u"4K"_qs
                               : longSide >= 2560 ? u"1440p"_qs
                               : longSide >= 1920 ? u"1080p"_qs
                               : shortSide >= 720 ? u"720p"_qs
                                                  : u"small"_qs);
            rates.insert(s.value(u"fps").toDouble());
            // The feed can be read without an account and must not give away where the video is;
            // itemNeedsAccount shows the route that does.
            QVERIFY(!s.contains(u"videoUrl"));
            for (const char *key : {"id", "title", "creator", "posterUrl"})
                QVERIFY(s.value(QLatin1String(key)).isString());
        }
        // The sets must be equal, so the seed has to hold at least one skin of every class.
        QCOMPARE(classes,
                 (QSet<QString>{u"4K"_qs, u"1440p"_qs, u"1080p"_qs, u"720p"_qs, u"small"_qs}));
        // The doubles are compared exactly. The feed has to say 59.94 itself; the quotient
        // 60000/1001, which is 59.94006 when rounded, would not be found.
        QVERIFY(rates.contains(24) && rates.contains(60) && rates.contains(59.94));
    }

    // Neighbours may be equal, so ties can stand in any order. The creation times are compared as
    // text, which gives the order in time only while their format sorts that way.
    void feedOrders()
    {
        const QJsonArray top = feed("top");
        for (qsizetype i = 1; i < top.size(); ++i)
            QVERIFY(top[i - 1][u"likes"].toInteger() >= top[i][u"likes"].toInteger());
        const QJsonArray fresh = feed("new");
        QCOMPARE(fresh.size(), top.size());
        for (qsizetype i = 1; i < fresh.size(); ++i)
            QVERIFY(fresh[i - 1][u"createdAt"].toString() >= fresh[i][u"createdAt"].toString());
        // Both orders hold equally many skins but must not be the same list. This also fails when
        // both requests failed and gave empty arrays.
        QVERIFY(fresh != top);
        QCOMPARE(m_service->request("GET", "/api/workshop/feed?sort=hot").first, 400);
    }

    // Follows the count through two accounts. With 10 likes at the start, the first like of a
    // gives 11 and that of b 12, a second like of a leaves 12, and taking it back gives 11.
    void likesCountTrue()
    {
        const QString a = signIn(u"liker-a@example.com"_qs), b = signIn(u"liker-b@example.com"_qs);
        const QByteArray path = "/api/workshop/tiny-comet/like";
        const auto like = [&](const QString &token, bool on) {
            const auto r =
                m_service->request("POST", path, json({{u"account"_qs, token}, {u"like"_qs, on}}));
            return std::pair{r.first, object(r.second)};
        };
        const auto [s1, r1] = like(a, true);
        QCOMPARE(s1, 200);
        // The seeded count is not known here, so it is worked out from the first answer, which
        // already includes the like of a. This needs an account that had not liked the skin
        // before.
        const qint64 base = r1[u"likes"].toInteger() - 1;
        QCOMPARE(like(b, true).second[u"likes"].toInteger(), base + 2);
        QCOMPARE(like(a, true).second[u"likes"].toInteger(), base + 2); // once per account
        const auto [s2, r2] = like(a, false);
        QCOMPARE(r2[u"liked"].toBool(), false);
        QCOMPARE(r2[u"likes"].toInteger(), base + 1);
        const auto mine =
            m_service->request("POST", "/api/workshop/likes", json({{u"account"_qs, b}}));
        QCOMPARE(object(mine.second)[u"ids"].toArray(), QJsonArray{u"tiny-comet"_qs});
        // The like field has to be a JSON boolean; the string "yes" is refused instead of being
        // read as true.
        QCOMPARE(
            m_service->request("POST", path, json({{u"account"_qs, a}, {u"like"_qs, u"yes"_qs}}))
                .first,
            400);
        QCOMPARE(m_service->request("POST", "/api/workshop/likes", "{}").first, 401);
    }

    // A GET carries the token in a header, where the POST routes take it from the body. A missing
    // token and an unknown one both give 401. The unknown skin is asked for with a good token, so
    // its 404 cannot come from the account check.
    void itemNeedsAccount()
    {
        const QString token = signIn(u"watcher@example.com"_qs);
        QCOMPARE(m_service->request("GET", "/api/workshop/item/neon-tide").first, 401);
        QCOMPARE(m_service
                     ->request("GET", "/api/workshop/item/neon-tide", {},
                               {{"x-lumavesper-account", "lv_wrong"}})
                     .first,
                 401);
        const auto [status, body] = m_service->request("GET", "/api/workshop/item/neon-tide", {},
                                                       {{"x-lumavesper-account", token.toUtf8()}});
        QCOMPARE(status, 200);
        QCOMPARE(object(body)[u"videoUrl"].toString(),
                 m_service->origin() + u"/media/neon-tide.webm"_qs);
        QCOMPARE(m_service
                     ->request("GET", "/api/workshop/item/nope", {},
                               {{"x-lumavesper-account", token.toUtf8()}})
                     .first,
                 404);
    }

    // One account may report the same skin repeatedly and gets 200 each time. Reasons are matched
    // by exact spelling, so "Spam" with a capital is refused.
    void reportReasons()
    {
        const QString token = signIn(u"reporter@example.com"_qs);
        const QByteArray path = "/api/workshop/moss-signal/report";
        for (const char *reason : {"copyright", "nsfw", "violence", "hate", "spam", "other"})
            QCOMPARE(
                m_service
                    ->request("POST", path,
                              json({{u"account"_qs, token}, {u"reason"_qs, QLatin1String(reason)}}))
                    .first,
                200);
        QCOMPARE(
            m_service
                ->request("POST", path, json({{u"account"_qs, token}, {u"reason"_qs, u"Spam"_qs}}))
                .first,
            400);
        QCOMPARE(m_service
                     ->request("POST", "/api/workshop/nope/report",
                               json({{u"account"_qs, token}, {u"reason"_qs, u"spam"_qs}}))
                     .first,
                 404);
    }

    void mediaWithRanges()
    {
        const QJsonArray skins = feed("new");
        for (const QJsonValue v : skins) {
            const QString poster = v[u"posterUrl"].toString();
            QVERIFY(poster.startsWith(m_service->origin()));
            // Poster addresses are absolute while request takes a path, so the origin is cut off
            // the front. The check before this line makes sure that the cut falls in the right
            // place.
            const auto [status, jpeg] =
                m_service->request("GET", poster.mid(m_service->origin().size()).toUtf8());
            QCOMPARE(status, 200);
            // FF D8 are the two bytes every JPEG starts with.
            QVERIFY(jpeg.startsWith("\xFF\xD8"));
        }
        const auto [full, video] = m_service->request("GET", "/media/velvet-orbit.webm");
        QCOMPARE(full, 200);
        QVERIFY(video.startsWith("\x1A\x45\xDF\xA3")); // Matroska/WebM
        QVERIFY(video.contains("V_VP8"));
        const auto [partial, bytes] =
            m_service->request("GET", "/media/velvet-orbit.webm", {}, {{"Range", "bytes=100-199"}});
        // Both ends of a byte range are included, so 100-199 is one hundred bytes and equals
        // mid(100, 100) of the full file.
        QCOMPARE(partial, 206);
        QCOMPARE(bytes, video.mid(100, 100));
        // Once %2F is decoded the name would be ../seed.h, a path out of the media folder. It has
        // to be answered like any unknown name.
        QCOMPARE(m_service->request("GET", "/media/..%2Fseed.h").first, 404);
        QCOMPARE(m_service->request("GET", "/media/nothing.webm").first, 404);
    }

    // Range requests as a real server answers them: few ranges, and a 416 that names the length.
    void rangeLimits_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange"); // "SIZE" stands for the file's length
        // Builds ranges with gaps between them: for three the header is bytes=0-4,10-14,20-24. As
        // none of them overlap, the step from eight to nine tests the number of ranges alone.
        auto ranges = [](int count) {
            QByteArrayList parts;
            for (int i = 0; i < count; ++i)
                parts << QByteArray::number(i * 10) + '-' + QByteArray::number(i * 10 + 4);
            return "bytes=" + parts.join(',');
        };
        QTest::newRow("one range")
            << QByteArray("bytes=100-199") << 206 << QByteArray("bytes 100-199/SIZE");
        QTest::newRow("a suffix") << QByteArray("bytes=-10") << 206
                                  << QByteArray("bytes SIZE-10-SIZE-1/SIZE");
        // An answer with several ranges is multipart and names each range inside its part, so no
        // Content-Range is expected in the main head.
        QTest::newRow("eight ranges") << ranges(8) << 206 << QByteArray();
        QTest::newRow("nine ranges") << ranges(9) << 416 << QByteArray("bytes */SIZE");
        QTest::newRow("past the end")
            << QByteArray("bytes=999999999-") << 416 << QByteArray("bytes */SIZE");
        // A suffix of zero bytes selects nothing, so it cannot be satisfied.
        QTest::newRow("empty suffix")
            << QByteArray("bytes=-0") << 416 << QByteArray("bytes */SIZE");
        // Overlapping ranges would make a short request cost many times the file.
        QTest::newRow("the same range twice")
            << QByteArray("bytes=0-99,0-99") << 416 << QByteArray("bytes */SIZE");
        QTest::newRow("overlapping ranges")
            << QByteArray("bytes=0-99,50-149") << 416 << QByteArray("bytes */SIZE");
        // The two overlap only once the file's length is known. For 5000 bytes the header becomes
        // bytes=-20,4970- and the last twenty bytes, 4980 to 4999, lie inside the second range.
        QTest::newRow("a suffix over a range")
            << QByteArray("bytes=-20,SIZE-30-") << 416 << QByteArray("bytes */SIZE");
    }

    void rangeLimits()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        // The rows are written without knowing the file's length, so it is measured first. The
        // check on it keeps the fixed ranges, which reach up to byte 199, inside the file.
        const qsizetype size = m_service->request("GET", "/media/velvet-orbit.webm").second.size();
        QVERIFY(size > 1000);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_service->port());
        QVERIFY(socket.waitForConnected(10000));
        range.replace("SIZE-30", QByteArray::number(size - 30));
        socket.write("GET /media/velvet-orbit.webm HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                     "close\r\nRange: "
                     + range + "\r\n\r\n");
        QByteArray response;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            response += socket.readAll();
        response += socket.readAll();
        const qsizetype headEnd = response.indexOf("\r\n\r\n");
        QVERIFY(headEnd > 0);
        // Splitting at the newline leaves a carriage return at the end of each line, which trimmed
        // removes below. Only the main head is searched, so the headers of multipart parts are not
        // taken for the answer's own.
        const QByteArrayList head = response.left(headEnd).split('\n');
        QVERIFY(head.first().startsWith("HTTP/1.1 " + QByteArray::number(status)));
        QByteArray answered;
        for (const QByteArray &line : head) {
            // The name with its colon is 14 characters long. If no line matches, answered stays
            // empty, which is what the row with eight ranges expects.
            if (line.toLower().startsWith("content-range:"))
                answered = line.mid(14).trimmed();
        }
        QByteArray expected = contentRange;
        // The longer placeholder has to be replaced first. For 5000 bytes it becomes 4990-4999;
        // replacing SIZE first would leave 5000-10-5000-1.
        expected.replace("SIZE-10-SIZE-1",
                         QByteArray::number(size - 10) + '-' + QByteArray::number(size - 1));
        expected.replace("SIZE", QByteArray::number(size));
        QCOMPARE(answered, expected);
    }

    // Bodies beyond what the API ever needs are refused before they are read.
    void requestBodiesAreCapped()
    {
        const QByteArray big = "{\"email\":\"" + QByteArray(100 * 1024, 'a') + "@example.com\"}";
        QCOMPARE(m_service->request("POST", "/api/auth/email/start", big).first, 413);
        // A small request right after the refusal shows that the service still answers normally.
        const auto [status, body] = m_service->request(
            "POST", "/api/auth/email/start", json({{u"email"_qs, u"capped@example.com"_qs}}));
        QCOMPARE(status, 200);
    }

    // Clients that open a connection and then send nothing more are closed, and while they
    // wait everybody else is still answered. The slow ones come from another loopback address:
    // from the test's own, they would put its request among the youngest connections the
    // per-client limit closes.
    void slowClientsDoNotStarveOthers()
    {
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 40; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.3"))));
            socket->connectToHost(QStringLiteral("127.0.0.1"), m_service->port());
            QVERIFY(socket->waitForConnected(10000));
            // The blank line that ends the headers is left out, so the service goes on waiting for
            // the rest of the request.
            socket->write("GET /api/workshop/feed?sort=new HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            QVERIFY(socket->waitForBytesWritten(10000));
            slow.push_back(std::move(socket));
        }
        // Asked while the forty unfinished requests are still open.
        QCOMPARE(m_service->request("GET", "/api/workshop/feed?sort=new").first, 200);
        for (const auto &socket : slow) {
            // The retrying check runs the event loop, which lets the socket notice that the
            // service closed it.
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30000);
        }
    }

    // One client's idle or dripping connections (from 127.0.0.2, another loopback address)
    // leave workers for everybody else, and each of them is closed in the end.
    void oneClientCannotTakeEveryWorker_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("drip");
        QTest::newRow("300 idle connections") << 300 << false;
        QTest::newRow("64 connections dripping a request") << 64 << true;
    }
    void oneClientCannotTakeEveryWorker()
    {
        QFETCH(int, count);
        QFETCH(bool, drip);
        std::vector<std::unique_ptr<QTcpSocket>> hostile;
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            socket->connectToHost(QStringLiteral("127.0.0.1"), m_service->port());
            QVERIFY(socket->waitForConnected(10000));
            hostile.push_back(std::move(socket));
        }
        QTimer dripper;
        // Sends one byte at a time, so these connections are never silent for long and a limit on
        // silence alone would not end them. The timer is declared after the sockets and so is
        // destroyed before them, which keeps the captured reference valid.
        connect(&dripper, &QTimer::timeout, this, [&hostile] {
            for (const auto &socket : hostile) {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write("G");
            }
        });
        // The timer fires only while an event loop runs, as it does during the waits at the end of
        // the test.
        if (drip)
            dripper.start(500);
        QCOMPARE(m_service->request("GET", "/api/workshop/feed?sort=new").first, 200);
        QCOMPARE(m_service->request("GET", "/media/velvet-orbit.jpg").first, 200);
        for (const auto &socket : hostile)
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30000);
    }

    // A console nobody reads (its pipe full) holds up no request: codes are still sent and read
    // through the test route.
    void unreadConsoleWedgesNothing()
    {
        // Starts a service of its own whose standard output is a pipe that is held open but not
        // read. The read end has to stay open: with it closed, writing would fail at once instead
        // of blocking.
        int pipe[2];
        // O_CLOEXEC keeps the child from inheriting these two descriptors. The copy that dup2
        // makes as standard output does not have the flag and survives the exec.
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        const auto closePipe = qScopeGuard([&] {
            ::close(pipe[0]);
            if (pipe[1] >= 0)
                ::close(pipe[1]);
        });
        // Nobody reads the banner here, so the port has to be known beforehand. The probe lets the
        // system choose a free one, then gives it up for the service to take.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess service;
        service.setProgram(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-devservice"));
        service.setArguments({u"--port"_qs, QString::number(port), u"--test-routes"_qs});
        const int out = pipe[1];
        // Runs in the child between fork and exec, where only simple system calls are allowed. The
        // prctl call has the kernel kill the service if the test dies, so that none is left
        // running.
        service.setChildProcessModifier([out] {
            ::dup2(out, STDOUT_FILENO);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        service.start();
        QVERIFY(service.waitForStarted());
        ::close(pipe[1]);
        // Marks the write end as closed, so that the guard does not close the same number again
        // after it may have been given to another descriptor.
        pipe[1] = -1;
        // Guards run in reverse order of declaration: the service is killed first and the pipe
        // closed after it.
        const auto stop = qScopeGuard([&] {
            service.kill();
            service.waitForFinished();
        });
        // Opens a new connection for every request and reads until the service closes it. A failed
        // connection gives an empty answer, which lets the check below poll until the service
        // listens.
        const auto call = [port](const QByteArray &request) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (!socket.waitForConnected(5000))
                return QByteArray();
            socket.write(request);
            QByteArray in;
            while (socket.waitForReadyRead(5000))
                in += socket.readAll();
            return in;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            call("GET /api/workshop/feed HTTP/1.1\r\nConnection: close\r\n\r\n")
                .startsWith("HTTP/1.1 200"),
            10000);
        // Far more than a pipe holds (64 KB): each code is a line of some 200 bytes on the console.
        const QByteArray padding(160, 'x');
        // 1500 lines of some 200 bytes make about 300,000 bytes, more than four times what the
        // pipe holds. The number in the address makes each one different, so the limit per address
        // is not reached.
        for (int i = 0; i < 1500; ++i) {
            const QByteArray body =
                "{\"email\":\"" + padding + QByteArray::number(i) + "@example.com\"}";
            const QByteArray answer =
                call("POST /api/auth/email/start HTTP/1.1\r\nConnection: close\r\nContent-Type: "
                     "application/json\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), qPrintable(QString::number(i)));
        }
        // Asks for the code of the last address, issued long after the pipe had filled up; %40 is
        // the encoded at sign.
        QVERIFY(call("GET /__test/code?email=" + padding
                     + "1499%40example.com HTTP/1.1\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 200"));
    }

    // Shows how a fault set for a path replaces the real answer: for a number of uses, for one
    // method, or as a broken connection. Each part ends with a normal answer or a cleared list, so
    // that no fault reaches the tests that follow.
    void faultsAreScripted()
    {
        LocalService::Fault f;
        f.status = 503;
        f.body = "<h1>down</h1>";
        f.contentType = "text/html";
        f.times = 1;
        QVERIFY(m_service->setFault(u"/api/workshop/feed"_qs, f));
        const auto [status, body] = m_service->request("GET", "/api/workshop/feed?sort=top");
        QCOMPARE(status, 503);
        QCOMPARE(body, QByteArray("<h1>down</h1>"));
        QCOMPARE(m_service->request("GET", "/api/workshop/feed?sort=top").first, 200); // used up

        // With -1 the fault does not wear out and stays until clearFaults. The method limits it to
        // DELETE, so a POST to the same path still gets the real 401.
        f.times = -1;
        f.method = u"DELETE"_qs;
        f.status = 418;
        QVERIFY(m_service->setFault(u"/api/account/me"_qs, f));
        QCOMPARE(m_service->request("POST", "/api/account/me", "{}").first, 401);
        QCOMPARE(m_service->request("DELETE", "/api/account/me", "{}").first, 418);
        QCOMPARE(m_service->request("DELETE", "/api/account/me", "{}").first, 418);
        QVERIFY(m_service->clearFaults());
        QCOMPARE(m_service->request("DELETE", "/api/account/me", "{}").first, 401);

        LocalService::Fault cut;
        cut.status = 200;
        cut.body = "{}";
        cut.cut = true;
        cut.times = 1;
        QVERIFY(m_service->setFault(u"/api/workshop/likes"_qs, cut));
        const auto cutShort = m_service->request("POST", "/api/workshop/likes", "{}");
        QCOMPARE(cutShort.first, 200);
        QVERIFY(cutShort.second.isEmpty()); // a body was announced, none came

        LocalService::Fault drop;
        drop.drop = true;
        drop.times = 1;
        QVERIFY(m_service->setFault(u"/api/workshop/likes"_qs, drop));
        QCOMPARE(m_service->request("POST", "/api/workshop/likes", "{}").first,
                 0); // no answer at all
        QCOMPARE(m_service->request("POST", "/api/workshop/likes", "{}").first,
                 401); // answered again
    }

    // The request is recorded as it was sent: the target keeps its %2F and its query, and the
    // header is found whatever its case. The answer is ignored, as only the record matters.
    void recordsTheLastRequest()
    {
        m_service->request("POST", "/api/workshop/a%2Fb/like?x=1", R"({"k":1})",
                           {{"X-Probe", "yes"}});
        const auto r = m_service->lastRequest();
        QVERIFY(r);
        QCOMPARE(r->method, u"POST"_qs);
        QCOMPARE(r->target, u"/api/workshop/a%2Fb/like?x=1"_qs);
        QCOMPARE(r->header(u"x-probe"_qs), u"yes"_qs);
        QCOMPARE(r->json(), (QJsonObject{{u"k"_qs, 1}}));
        // REMOTE_ADDR was not among the headers sent, so it must not be reported as one.
        QVERIFY(!r->hasHeader(u"REMOTE_ADDR"_qs));
    }

    // Starts the program without --test-routes and expects a test path to be unknown. Port 0 lets
    // the system choose, and the number is read from the end of the banner, after its last colon.
    void testRoutesOnlyOnRequest()
    {
        QProcess demo;
        demo.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-devservice"),
                   {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(demo.waitForStarted());
        QTRY_VERIFY(demo.canReadLine());
        const QByteArray first = demo.readLine().trimmed();
        QVERIFY(first.startsWith("listening on http://127.0.0.1:"));
        const quint16 port = quint16(first.mid(first.lastIndexOf(':') + 1).toUInt());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(socket.waitForConnected());
        socket.write("GET /__test/last-request HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.waitForReadyRead(5000))
            reply += socket.readAll();
        QVERIFY2(reply.startsWith("HTTP/1.1 404"), reply.constData());
        // Asks the process to end instead of killing it, so the wait also shows that it obeys.
        demo.terminate();
        QVERIFY(demo.waitForFinished());
    }

    // Two services run side by side on different ports and share nothing: a token from the first
    // is refused by the second, which has no code for that address either.
    void restartIsFresh()
    {
        const QString token = signIn(u"again@example.com"_qs);
        LocalService other;
        QVERIFY(other.isRunning());
        QVERIFY(other.port() != m_service->port());
        QCOMPARE(other.request("POST", "/api/account/me", json({{u"account"_qs, token}})).first,
                 401);
        QVERIFY(other.lastCode(u"again@example.com"_qs).isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in this
// source file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestDevService)
#include "tst_devservice.moc"
