// The endpoints end to end against the local service: sign in with an e-mailed code, use the
// account, like, report, and delete it.

#include "app/service/api.h"
#include "tests/support/localservice.h"
#include "tests/support/settle.h"

#include <QTest>

using LVTest::settle;

// One LocalService serves all the cases, so likes, accounts and the moved clock carry over from
// case to case. Each case that asks for a code uses its own e-mail address, which keeps its codes
// and likes apart from the others'.
class TestEndpoints : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    // Asks for a code, reads it from the service and trades it for a token. A failure at either
    // step gives an empty SignedIn, so callers check that the token is not empty before they use
    // it.
    API::SignedIn signIn(const QString &email)
    {
        auto start = settle(API::startEmail(email));
        if (start.failure || !start.done)
            return {};
        const QString code = m_service->lastCode(email);
        auto verified = settle(API::verifyEmail(email, code));
        return verified.value.value_or(API::SignedIn{});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
        QVERIFY(m_service->banner().startsWith(u"listening on http://127.0.0.1:"_qs));
        // The origin is known only once the service runs, so this must come before the first API
        // call.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
    }

    void signInUseAndDelete()
    {
        const QString email = u"ada@example.com"_qs;
        auto start = settle(API::startEmail(email));
        QVERIFY(!start.failure);
        const QString code = m_service->lastCode(email);
        QCOMPARE(code.size(), 6);
        // The console text comes from the service and may lag behind its answer, so this polls
        // instead of checking once.
        QTRY_VERIFY(m_service->console().contains(u"code for ada@example.com: "_qs + code));

        // The wrong code must differ from the real one: if the service happened to issue 000000,
        // 111111 is sent instead.
        auto wrong =
            settle(API::verifyEmail(email, code == u"000000" ? u"111111"_qs : u"000000"_qs));
        QVERIFY(wrong.failure);
        QCOMPARE(wrong.failure->status, 400);
        QVERIFY(!wrong.failure->message.isEmpty());

        // The right code still works after one wrong attempt, so a single mistake does not use it
        // up.
        auto verified = settle(API::verifyEmail(email, code));
        QVERIFY(!verified.failure);
        QCOMPARE(verified.value->email, email);
        const QString token = verified.value->token;
        QVERIFY(!token.isEmpty());
        // The console may show the code, as checked above, but it must not show the token.
        QVERIFY(!m_service->console().contains(token));

        auto me = settle(API::me(token));
        QVERIFY(!me.failure);
        QCOMPARE(*me.value, email);

        // The code is spent.
        auto again = settle(API::verifyEmail(email, code));
        QVERIFY(again.failure);
        QCOMPARE(again.failure->status, 400);

        auto deleted = settle(API::deleteAccount(token));
        QVERIFY(!deleted.failure && deleted.done);
        // The token must stop working along with its account: the same call that returned the
        // e-mail address now gets a 401.
        auto gone = settle(API::me(token));
        QVERIFY(gone.failure);
        QCOMPARE(gone.failure->status, 401);
    }

    void expiredCode()
    {
        const QString email = u"late@example.com"_qs;
        QVERIFY(!settle(API::startEmail(email)).failure);
        const QString code = m_service->lastCode(email);
        // Nothing is verified before the clock moves, so age alone makes the code fail. It fails
        // with 400, the same status as a wrong or spent code.
        QVERIFY(m_service->advanceClock(10 * 60));
        auto out = settle(API::verifyEmail(email, code));
        QVERIFY(out.failure);
        QCOMPARE(out.failure->status, 400);
        QVERIFY(!out.failure->message.isEmpty());
    }

    void tooManyCodes()
    {
        const QString email = u"eager@example.com"_qs;
        int lastStatus = 0;
        QString message;
        // Stops at the first 429. An accepted request is recorded as 200, so ten accepted requests
        // in a row leave 200 here and fail the comparison below.
        for (int i = 0; i < 10 && lastStatus != 429; ++i) {
            auto out = settle(API::startEmail(email));
            lastStatus = out.failure ? out.failure->status : 200;
            message = out.failure ? out.failure->message : QString();
        }
        QCOMPARE(lastStatus, 429);
        QVERIFY(!message.isEmpty());
    }

    void unknownTokenIs401()
    {
        auto me = settle(API::me(u"lv_not-a-token"_qs));
        QVERIFY(me.failure);
        QCOMPARE(me.failure->status, 401);
        // A write is refused just like the read above; the skin named here exists, so the token
        // alone causes the 401.
        auto like = settle(API::likeSkin(u"neon-tide"_qs, true, u"lv_not-a-token"_qs));
        QVERIFY(like.failure);
        QCOMPARE(like.failure->status, 401);
    }

    void feedOrders()
    {
        auto top = settle(API::workshopFeed(u"top"_qs));
        QVERIFY(!top.failure);
        QVERIFY(top.value->size() >= 12);
        // Neighbours may tie, and a missing like count ranks as 0: 9, 4, 4, none passes, while 4,
        // 9 fails.
        for (qsizetype i = 1; i < top.value->size(); ++i)
            QVERIFY(top.value->at(i - 1).likes.value_or(0) >= top.value->at(i).likes.value_or(0));
        for (const WorkshopSkin &skin : *top.value) {
            QVERIFY(!skin.videoUrl); // only for a signed-in item request
            QVERIFY(skin.posterUrl.startsWith(m_service->origin() + u"/media/"_qs));
        }

        auto fresh = settle(API::workshopFeed(u"new"_qs));
        QVERIFY(!fresh.failure);
        // Both orders must list equally many skins, yet not in the same sequence; otherwise the
        // order argument would have no effect.
        QCOMPARE(fresh.value->size(), top.value->size());
        QVERIFY(*fresh.value != *top.value);
    }

    void itemNeedsAccount()
    {
        // Without a token the item call ends with no skin, not with a failure.
        QVERIFY(!settle(API::workshopItem(u"neon-tide"_qs, QString())).value->has_value());
        const API::SignedIn account = signIn(u"viewer@example.com"_qs);
        QVERIFY(!account.token.isEmpty());
        auto item = settle(API::workshopItem(u"neon-tide"_qs, account.token));
        QVERIFY(item.value->has_value());
        const WorkshopSkin skin = item.value->value();
        QCOMPARE(skin.quality(), u"4K"_qs);
        QVERIFY(skin.videoUrl && skin.videoUrl->endsWith(u"/media/neon-tide.webm"_qs));
        QVERIFY(!settle(API::workshopItem(u"no-such-skin"_qs, account.token)).value->has_value());
        // An id that looks like a path must not reach the feed endpoint; it counts as a skin that
        // does not exist.
        QVERIFY(!settle(API::workshopItem(u"../feed"_qs, account.token)).value->has_value());
    }

    void likeUnlikeAndReport()
    {
        const API::SignedIn account = signIn(u"fan@example.com"_qs);
        QVERIFY(!account.token.isEmpty());
        const QString id = u"velvet-orbit"_qs;
        auto before = settle(API::workshopItem(id, account.token));
        // The count is read first, so the checks below hold whatever number the service starts
        // from.
        const qint64 base = before.value->value().likes.value_or(-1);

        auto liked = settle(API::likeSkin(id, true, account.token));
        QVERIFY(!liked.failure);
        QCOMPARE(*liked.value, (API::LikeResult{true, base + 1}));
        // A repeated like changes nothing: from a base of 7, both answers say 8, not 9.
        auto twice = settle(API::likeSkin(id, true, account.token));
        QCOMPARE(*twice.value, (API::LikeResult{true, base + 1}));
        // The set must hold exactly this id, which works because this account has liked nothing
        // else.
        QCOMPARE(*settle(API::workshopLikes(account.token)).value, QSet<QString>{id});

        auto unliked = settle(API::likeSkin(id, false, account.token));
        QCOMPARE(*unliked.value, (API::LikeResult{false, base}));
        QVERIFY(settle(API::workshopLikes(account.token)).value->isEmpty());

        // One account may report the same skin several times, and each of these reasons is
        // accepted.
        for (const QString &reason :
             {u"copyright"_qs, u"nsfw"_qs, u"violence"_qs, u"hate"_qs, u"spam"_qs, u"other"_qs}) {
            auto report = settle(API::reportSkin(id, reason, account.token));
            QVERIFY2(!report.failure, qPrintable(reason));
        }
        auto bad = settle(API::reportSkin(id, u"because"_qs, account.token));
        QVERIFY(bad.failure);
        QCOMPARE(bad.failure->status, 400);
        // The id contains a path to a real skin. A 404 shows that it was not resolved to neon-tide
        // and liked there.
        auto missing = settle(API::likeSkin(u"a/../neon-tide"_qs, true, account.token));
        QVERIFY(missing.failure);
        QCOMPARE(missing.failure->status, 404);
    }
};

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
