// The service client against a service that misbehaves (a hostile or broken server, a captive
// portal, a proxy): every answer stays within its kind's limit as it arrives, over-long feed
// strings and counts are bounded, and the process's peak memory stays within a few tens of MB.

#include "app/service/api.h"
#include "tests/support/hostileserver.h"
#include "tests/support/settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using LVTest::settle;
using Mode = HostileServer::Mode;

namespace {

const QString kTransport = u"Can\u2019t reach Lumavesper. Check your connection and try again."_qs;
const QString kShortTransport = u"Can\u2019t reach Lumavesper. Check your connection."_qs;
const QString kWorkshop = u"Couldn\u2019t load the Workshop."_qs;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

// What a test may add to the process's peak memory: far below the gigabytes an unbounded body
// reached, above the limits plus parsing.
constexpr qint64 kMemoryMargin = 40LL * 1024 * 1024;

QByteArray skin(const QString &id, const QString &title = u"Tide"_qs)
{
    const QJsonObject o{{u"id"_qs, id},
                        {u"title"_qs, title},
                        {u"creator"_qs, u"ana"_qs},
                        {u"posterUrl"_qs, u"https://media.example/p.jpg"_qs}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

HostileServer::Route route(Mode mode, QByteArray body = {}, QByteArray prefix = {})
{
    return HostileServer::route(mode, std::move(body), "application/json", std::move(prefix));
}

// How much the peak memory grew since it was made.
class PeakWatch
{
public:
    PeakWatch()
    {
        m_canReset = ProcessMemory::resetPeak();
        m_start = ProcessMemory::current();
    }
    [[nodiscard]] qint64 growth() const
    {
        const qint64 grown = ProcessMemory::peak() - m_start;
        qInfo("peak memory grew by %lld KiB", grown / 1024);
        return grown;
    }
    // AddressSanitizer keeps freed memory resident for a while (its quarantine), so there the
    // peak counts what passed through, not what was held.
    [[nodiscard]] bool valid() const { return m_canReset && m_start > 0 && !underAddressSanitizer; }

private:
    bool m_canReset = false;
    qint64 m_start = 0;
};

} // namespace

class TestApiHostile : public QObject
{
    Q_OBJECT

    HostileServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!m_server.origin().isEmpty());
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_server.origin().toUtf8());
        QCOMPARE(API::base().toString(), m_server.origin());
        // Long enough for a loopback answer, short enough that a stall ends soon.
        API::setTimeouts(1000, 4000);
        // The watch measures what each case adds, not the first request's setup.
        m_server.setRoute("/api/workshop/feed", route(Mode::Answer, "{\"skins\":[]}"));
        QVERIFY(settle(API::workshopFeed(u"top"_qs)).value);
    }

    // A feed too large for its kind is aborted as it arrives and shown as the Workshop's failure.
    void feedTooLarge_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("repeated");
        QTest::newRow("endless skins")
            << int(Mode::Endless) << QByteArray("{\"skins\":[") << skin(u"a"_qs) + ',';
        QTest::newRow("announced 1 GB")
            << int(Mode::Oversized) << QByteArray("{\"skins\":[") << skin(u"a"_qs) + ',';
        QTest::newRow("one endless title")
            << int(Mode::Endless) << QByteArray("{\"skins\":[{\"id\":\"a\",\"title\":\"")
            << QByteArray("AAAAAAAA");
    }
    void feedTooLarge()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, repeated);
        m_server.setRoute("/api/workshop/feed", route(Mode(mode), repeated, prefix));
        const PeakWatch watch;
        const auto out = settle(API::workshopFeed(u"top"_qs));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, 200);
        QCOMPARE(out.failure->message, kWorkshop);
        if (const qint64 grown = watch.growth(); watch.valid())
            QVERIFY2(grown < kMemoryMargin, qPrintable(QString::number(grown)));
    }

    // Over-long strings leave their skin out; the rest of the feed shows.
    void feedStringsBounded_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("id at its limit") << u"id"_qs << 256 << true;
        QTest::newRow("id over") << u"id"_qs << 257 << false;
        QTest::newRow("title at its limit") << u"title"_qs << 256 << true;
        QTest::newRow("title of a megabyte") << u"title"_qs << 1024 * 1024 << false;
        QTest::newRow("creator over") << u"creator"_qs << 129 << false;
        QTest::newRow("poster URL over") << u"posterUrl"_qs << 4097 << false;
        QTest::newRow("video URL over") << u"videoUrl"_qs << 4097 << false;
    }
    void feedStringsBounded()
    {
        QFETCH(QString, member);
        QFETCH(int, length);
        QFETCH(bool, kept);
        QJsonObject odd = QJsonDocument::fromJson(skin(u"odd"_qs)).object();
        odd.insert(member, QString(length, u'x'));
        const QByteArray body = "{\"skins\":[" + skin(u"first"_qs) + ','
            + QJsonDocument(odd).toJson(QJsonDocument::Compact) + ',' + skin(u"last"_qs) + "]}";
        m_server.setRoute("/api/workshop/feed", route(Mode::Answer, body));
        const PeakWatch watch;
        const auto out = settle(API::workshopFeed(u"new"_qs));
        QVERIFY(!out.failure);
        QCOMPARE(out.value->size(), kept ? 3 : 2);
        QCOMPARE(out.value->first().id, u"first"_qs);
        QCOMPARE(out.value->last().id, u"last"_qs);
        if (const qint64 grown = watch.growth(); watch.valid())
            QVERIFY2(grown < kMemoryMargin, qPrintable(QString::number(grown)));

        // The same skin alone, as the detail fetches it: nothing.
        m_server.setRoute("/api/workshop/item/odd",
                          route(Mode::Answer, QJsonDocument(odd).toJson()));
        QCOMPARE(settle(API::workshopItem(u"odd"_qs, u"tok"_qs)).value->has_value(), kept);
    }

    void feedCountBounded()
    {
        QByteArray body = "{\"skins\":[";
        for (int i = 0; i < 1500; ++i)
            body += skin(QString::number(i)) + (i < 1499 ? "," : "]}");
        QVERIFY(body.size() < API::feedBytes);
        m_server.setRoute("/api/workshop/feed", route(Mode::Answer, body));
        const auto out = settle(API::workshopFeed(u"top"_qs));
        QVERIFY(!out.failure);
        QCOMPARE(out.value->size(), WorkshopSkin::maxFeedSkins);
        QCOMPARE(out.value->last().id, QString::number(WorkshopSkin::maxFeedSkins - 1));
    }

    // Every other kind of answer: an endless or oversized body is no answer at all.
    void answersTooLarge_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("endless") << int(Mode::Endless);
        QTest::newRow("announced 1 GB") << int(Mode::Oversized);
    }
    void answersTooLarge()
    {
        QFETCH(int, mode);
        // A 401 in a body nobody can read must not count as one.
        const HostileServer::Route r = route(Mode(mode), "{\"error\":\"x\"} ", "{\"a\":\"");
        for (const QByteArray path :
             {"/api/account/me", "/api/workshop/likes", "/api/workshop/item/a"})
            m_server.setRoute(path, r);
        const PeakWatch watch;
        const auto me = settle(API::me(u"tok"_qs));
        QVERIFY(me.failure);
        QCOMPARE(me.failure->status, 0);
        QCOMPARE(me.failure->message, kTransport);
        QVERIFY(settle(API::workshopLikes(u"tok"_qs)).value->isEmpty());
        QVERIFY(!settle(API::workshopItem(u"a"_qs, u"tok"_qs)).value->has_value());
        if (const qint64 grown = watch.growth(); watch.valid())
            QVERIFY2(grown < kMemoryMargin, qPrintable(QString::number(grown)));
    }

    // A host that accepts and never answers, or drips, ends in the transport failure within the
    // request's timeouts.
    void slowHosts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("accepts, never answers") << int(Mode::Stall);
        QTest::newRow("a byte at a time") << int(Mode::Drip);
    }
    void slowHosts()
    {
        QFETCH(int, mode);
        m_server.setRoute("/api/workshop/feed", route(Mode(mode), "{"));
        const auto out = settle(API::workshopFeed(u"top"_qs));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, 0);
        QCOMPARE(out.failure->message, kShortTransport);
    }
};

QTEST_GUILESS_MAIN(TestApiHostile)
#include "tst_apihostile.moc"
