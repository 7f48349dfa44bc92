// Requests to an origin nothing listens on, and to one that must never be contacted.

#include "app/service/api.h"
#include "tests/support/settle.h"

#include <QTcpServer>
#include <QTest>

using LVTest::settle;

namespace {

// The account calls and the like are expected to show this wording; the feed shows the shorter one
// below.
const QString kTransport = u"Can\u2019t reach Lumavesper. Check your connection and try again."_qs;
const QString kShortTransport = u"Can\u2019t reach Lumavesper. Check your connection."_qs;

} // namespace

// QTest runs the private slots in declaration order after initTestCase, which sets the origin that
// every call here uses. No request can succeed, so each case pins how one kind of call reports
// that.
class TestApiUnreachable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // LUMAVESPER_TEST_ORIGIN picks a fixed origin; otherwise a loopback port that was just
        // free and is closed again.
        QByteArray origin = qgetenv("LUMAVESPER_TEST_ORIGIN");
        if (origin.isEmpty()) {
            // Port 0 lets the system pick a free port. It must be read before close(), since a
            // closed server reports port 0.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            origin = "http://127.0.0.1:" + QByteArray::number(probe.serverPort());
            probe.close();
        }
        qputenv("LUMAVESPER_SERVICE_ORIGIN", origin);
        // An unset variable reads as 0, so a usable, non-empty base is expected unless
        // LUMAVESPER_TEST_UNUSABLE is 1.
        QCOMPARE(API::base().isEmpty(),
                 qEnvironmentVariableIntValue("LUMAVESPER_TEST_UNUSABLE") == 1);
    }

    void callFails()
    {
        auto out = settle(API::call(u"/api/account/me"_qs, {}));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, 0);
        QCOMPARE(out.failure->message, kTransport);
        QCOMPARE(QString::fromUtf8(out.failure->what()), kTransport);
    }

    void accountEndpointsFail()
    {
        const auto start = settle(API::startEmail(u"a@b.co"_qs));
        const auto verify = settle(API::verifyEmail(u"a@b.co"_qs, u"123456"_qs));
        const auto me = settle(API::me(u"t"_qs));
        const auto del = settle(API::deleteAccount(u"t"_qs));
        // Status 0 means that no HTTP answer arrived, which sets these failures apart from a
        // refusal such as 401.
        for (const auto &f : {start.failure, verify.failure, me.failure, del.failure}) {
            QVERIFY(f);
            QCOMPARE(f->status, 0);
            QCOMPARE(f->message, kTransport);
        }
    }

    void workshopFailsOrIsNeutral()
    {
        auto feed = settle(API::workshopFeed(u"new"_qs));
        QVERIFY(feed.failure);
        QCOMPARE(feed.failure->status, 0);
        QCOMPARE(feed.failure->message, kShortTransport);

        // The item and the likes swallow the transport failure: they finish with no skin and an
        // empty set. The feed, the like and the report pass it on.
        auto item = settle(API::workshopItem(u"x"_qs, u"t"_qs));
        QVERIFY(!item.failure);
        QVERIFY(!item.value->has_value());

        auto likes = settle(API::workshopLikes(u"t"_qs));
        QVERIFY(!likes.failure);
        QVERIFY(likes.value->isEmpty());

        auto like = settle(API::likeSkin(u"x"_qs, true, u"t"_qs));
        QVERIFY(like.failure);
        QCOMPARE(like.failure->message, kTransport);

        auto report = settle(API::reportSkin(u"x"_qs, u"spam"_qs, u"t"_qs));
        QVERIFY(report.failure);
        QCOMPARE(report.failure->status, 0);
    }
};

QTEST_GUILESS_MAIN(TestApiUnreachable)
#include "tst_apiunreachable.moc"
