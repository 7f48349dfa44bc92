/*
 * Checks how JSON turns into a skin or a feed of skins, and what the result then says: whether
 * decoding succeeds, each member's value, equality and hash, the quality label and the order of
 * entries. Most checks are Qt Test pairs, where a function ending in _data fills a table and its
 * namesake runs once per row, taking the columns by name with QFETCH. Many rows extend one valid
 * base object, so a rejection there comes from the added members. Tests share no changing state;
 * they use only constants and fixture files from the source tree.
 */
#include "app/service/workshopskin.h"
#include "tests/service/referencedecode.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

// Plain literals: moc reads "//" inside a raw string as a comment.
const QByteArray kBase = "\"id\": \"s1\", \"title\": \"Skin\", \"creator\": \"maker\", "
                         "\"posterUrl\": \"https://x.example/p.jpg\"";

// more is a bare member list without braces. The comma goes in only when a member follows, since
// withBase({}) would otherwise end in ", }", which is invalid JSON and would fail rows that expect
// success.
QByteArray withBase(const QByteArray &more)
{
    return "{" + kBase + (more.isEmpty() ? QByteArray() : ", " + more) + "}";
}

// A file that can't be opened gives an empty array and no failure here; feed() has a check that
// tells this apart from a body meant to be empty.
QByteArray fixture(const char *name)
{
    // The path is joined at compile time, so LUMAVESPER_SOURCE_DIR must expand to a string
    // literal.
    QFile file(QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/service/data/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWorkshopSkin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the decoder's rules: optional members may be absent or null, unknown ones are
    // skipped, but one member of the wrong type rejects the whole object.
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("required only") << withBase({}) << true;
        QTest::newRow("nulls") << withBase(R"("videoUrl": null, "likes": null, "fps": null)")
                               << true;
        QTest::newRow("unknown ignored") << withBase(R"("colour": [1, 2], "likes": 4)") << true;
        // A whole value counts as an integer however it is written: 1920.0 passes, while 1920.5
        // below is refused, not rounded.
        QTest::newRow("integral real for integer") << withBase(R"("width": 1920.0)") << true;
        QTest::newRow("integer for real") << withBase(R"("duration": 3, "fps": 24)") << true;
        // The rows on required members are written out in full because withBase() always supplies
        // all four.
        QTest::newRow("missing id")
            << QByteArray(R"({"title": "t", "creator": "c", "posterUrl": "p"})") << false;
        QTest::newRow("null title")
            << QByteArray(R"({"id": "i", "title": null, "creator": "c", "posterUrl": "p"})")
            << false;
        QTest::newRow("numeric creator")
            << QByteArray(R"({"id": "i", "title": "t", "creator": 5, "posterUrl": "p"})") << false;
        QTest::newRow("likes as string") << withBase(R"("likes": "12")") << false;
        QTest::newRow("fractional width") << withBase(R"("width": 1920.5)") << false;
        QTest::newRow("height as bool") << withBase(R"("height": true)") << false;
        QTest::newRow("videoUrl as number") << withBase(R"("videoUrl": 1)") << false;
        QTest::newRow("fps as string") << withBase(R"("fps": "60")") << false;
        QTest::newRow("duration as object") << withBase(R"("duration": {})") << false;
        // 1e19 lies above the qint64 maximum of 9223372036854775807; it must be refused, not
        // clamped.
        QTest::newRow("likes beyond 64 bits") << withBase(R"("likes": 1e19)") << false;
        // Read through a double, this value would round up to 2^63 and fall out of range, so it
        // has to be taken as an integer.
        QTest::newRow("likes at the 64-bit limit")
            << withBase(R"("likes": 9223372036854775807)") << true;
        // Plain truncation would turn -0.5 into 0 and let it pass.
        QTest::newRow("negative fraction") << withBase(R"("height": -0.5)") << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QCOMPARE(WorkshopSkin::fromJson(json).has_value(), ok);
    }

    void readsEveryMember()
    {
        // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold; a detour
        // through double would yield ...992 and fail the likes comparison.
        const auto skin = WorkshopSkin::fromJson(withBase(
            "\"videoUrl\": \"https://x.example/v.webm\", \"duration\": 2.5, "
            "\"likes\": 9007199254740993, \"width\": 1080, \"height\": 1920, \"fps\": 59.94"));
        // QVERIFY leaves the test when the optional is empty, so the dereferences below have a
        // value.
        QVERIFY(skin);
        QCOMPARE(skin->id, u"s1"_qs);
        QCOMPARE(skin->title, u"Skin"_qs);
        QCOMPARE(skin->creator, u"maker"_qs);
        QCOMPARE(skin->posterUrl, u"https://x.example/p.jpg"_qs);
        QCOMPARE(skin->videoUrl, std::optional<QString>(u"https://x.example/v.webm"_qs));
        QCOMPARE(skin->duration, std::optional<double>(2.5));
        QCOMPARE(skin->likes, std::optional<qint64>(9007199254740993LL));
        QCOMPARE(skin->width, std::optional<qint64>(1080));
        QCOMPARE(skin->height, std::optional<qint64>(1920));
        QCOMPARE(skin->fps, std::optional<double>(59.94));
        // The written JSON is read back by ReferenceDecode, not by fromJson, so an error made
        // alike in writing and reading can't cancel out.
        QCOMPARE(ReferenceDecode::skin(skin->toJson()), skin);
    }

    void absentAndNullAreAlike()
    {
        const auto bare = WorkshopSkin::fromJson(withBase({}));
        const auto nulls = WorkshopSkin::fromJson(withBase(R"("likes": null, "videoUrl": null)"));
        QVERIFY(bare && nulls);
        QVERIFY(!bare->likes && !bare->videoUrl);
        QCOMPARE(*bare, *nulls);
        // Equal values must hash equally, or look-ups in a QHash or QSet would miss them.
        QCOMPARE(qHash(*bare), qHash(*nulls));
    }

    void equalityCoversEveryField()
    {
        const WorkshopSkin a = *WorkshopSkin::fromJson(withBase(R"("likes": 0)"));
        // b starts as a full copy, so the one member reset below is the only possible cause of a
        // difference.
        WorkshopSkin b = a;
        QCOMPARE(a, b);
        b.likes.reset(); // absent is not zero
        QVERIFY(!(a == b));
        QVERIFY(qHash(a) != qHash(b));
    }

    // The label has a size part and a rate part, joined by a dot only when both exist; with
    // neither it is empty. Either side can decide the size: 3840x1600 is 4K by its long side,
    // 2160x2160 by its short one.
    void quality_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("label");
        QTest::newRow("4K 60") << QByteArray(R"("width": 3840, "height": 2160, "fps": 60)")
                               << u"4K \u00B7 60 fps"_qs;
        QTest::newRow("1080p width only, 24 fps")
            << QByteArray(R"("width": 1920, "fps": 24)") << u"1080p"_qs;
        QTest::newRow("no size, 50 fps") << QByteArray(R"("fps": 50)") << u"50 fps"_qs;
        QTest::newRow("nothing") << QByteArray() << QString();
        QTest::newRow("portrait 1080p")
            << QByteArray(R"("width": 1080, "height": 1920)") << u"1080p"_qs;
        QTest::newRow("720p") << QByteArray(R"("width": 1280, "height": 720)") << u"720p"_qs;
        QTest::newRow("640x480") << QByteArray(R"("width": 640, "height": 480)") << QString();
        QTest::newRow("30 fps") << QByteArray(R"("width": 640, "height": 360, "fps": 30)")
                                << QString();
        // The rate is cut, not rounded: 59.94 shows as 59.
        QTest::newRow("59.94 drops the fraction")
            << QByteArray(R"("width": 2560, "height": 1440, "fps": 59.94)")
            << u"1440p \u00B7 59 fps"_qs;
        // The limit includes 48 and applies to the unrounded rate; rounding first would turn the
        // 47.99 of the next row into "48 fps".
        QTest::newRow("48 is the threshold") << QByteArray(R"("fps": 48)") << u"48 fps"_qs;
        QTest::newRow("47.99") << QByteArray(R"("fps": 47.99)") << QString();
        QTest::newRow("short side 2160")
            << QByteArray(R"("width": 2160, "height": 2160)") << u"4K"_qs;
        QTest::newRow("short side 1440")
            << QByteArray(R"("height": 1440, "width": 1440)") << u"1440p"_qs;
        QTest::newRow("ultra-wide")
            << QByteArray(R"("width": 3840, "height": 1600, "fps": 24)") << u"4K"_qs;
        // 1280x720 earns "720p" through its short side; a width of 1280 alone does not.
        QTest::newRow("1280 alone") << QByteArray(R"("width": 1280)") << QString();
        // 1e300 fits no integer type, and converting it would be undefined behaviour; the rate is
        // dropped while the size stays.
        QTest::newRow("huge fps") << QByteArray(R"("width": 1920, "height": 1080, "fps": 1e300)")
                                  << u"1080p"_qs;
        // 2^53 must appear with all its digits, not in exponent form.
        QTest::newRow("largest whole fps")
            << QByteArray(R"("fps": 9007199254740992)") << u"9007199254740992 fps"_qs;
    }
    void quality()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, label);
        const auto skin = WorkshopSkin::fromJson(withBase(members));
        QVERIFY(skin);
        QCOMPARE(skin->quality(), label);
    }

    // A feed decodes as a whole or not at all: one bad entry discards the good ones too. An empty
    // list is valid, a missing or null one is not. count matters only where ok is true.
    void feed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::newRow("fixture") << fixture("feed-good.json") << true << 2;
        QTest::newRow("empty list") << QByteArray(R"({"skins": []})") << true << 0;
        QTest::newRow("bad second entry") << fixture("feed-bad-second.json") << false << 0;
        QTest::newRow("no skins") << QByteArray("{}") << false << 0;
        QTest::newRow("skins null") << QByteArray(R"({"skins": null})") << false << 0;
        QTest::newRow("skins object") << QByteArray(R"({"skins": {}})") << false << 0;
        QTest::newRow("entry not object") << QByteArray(R"({"skins": [1]})") << false << 0;
        QTest::newRow("top-level array") << QByteArray("[]") << false << 0;
        QTest::newRow("empty body") << QByteArray() << false << 0;
    }
    void feed()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, count);
        // An unreadable fixture gives an empty body, which also fails to decode; without this
        // check the "bad second entry" row would pass without testing anything.
        QVERIFY(!body.isEmpty() || QTest::currentDataTag() == QByteArray("empty body"));
        const auto feed = API::Feed::decode(body);
        QCOMPARE(feed.has_value(), ok);
        if (feed)
            QCOMPARE(feed->skins.size(), count);
    }

    void feedKeepsOrder()
    {
        // If the fixture can't be read, decoding fails and the next line stops the test before
        // at() is reached.
        const auto feed = API::Feed::decode(fixture("feed-good.json"));
        QVERIFY(feed);
        QCOMPARE(feed->skins.at(0).id, u"a1"_qs);
        QCOMPARE(feed->skins.at(0).quality(), u"4K \u00B7 60 fps"_qs);
        QCOMPARE(feed->skins.at(1).id, u"b2"_qs);
        QVERIFY(!feed->skins.at(1).videoUrl);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWorkshopSkin)
#include "tst_workshopskin.moc"
