// The one-pass feed reader against the decoding through a QJsonDocument tree it replaced: on
// every body, the same feed (or none) and the same skin (or none), down to each double's bits.

#include "tests/service/referencedecode.h"

#include "app/service/workshopskin.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

// The class alone first: moc stops understanding the file at the raw strings below.
class TestFeedReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsReference_data();
    void sameAsReference();
    void skinSameAsReference_data();
    void skinSameAsReference();
    void corpus();
    void mutations_data();
    void mutations();
};

namespace {

// The members stand without braces so that skinWith() can put more after them.
const QByteArray kBase = R"("id": "s1", "title": "Skin", "creator": "maker", "posterUrl": "p")";

// A feed of one skin: the required members and more.
QByteArray skinWith(const QByteArray &more)
{
    // The extra members follow kBase, so a repeated key comes second and overrides the first:
    // skinWith(R"("id": "z")") holds "s1" and then "z". With nothing to add, the comma is left out
    // too, as a trailing one would be a syntax error.
    return "{" + kBase + (more.isEmpty() ? QByteArray() : ", " + more) + "}";
}

// The added members sit three levels deep: the outer object, the list and the skin. The nesting
// rows below count from there.
QByteArray feedWith(const QByteArray &more)
{
    return R"({"skins": [)" + skinWith(more) + "]}";
}

// A file that cannot be opened gives an empty body. The rows that expect feed-good.json to be
// accepted then fail, and mutations() checks its seed for this.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/service/data/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// depth arrays nested in one another.
QByteArray nestedArrays(int depth)
{
    // A depth of 2 gives [[]].
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// count entries, then tail as one more.
QByteArray longFeed(int count, const QByteArray &tail)
{
    // Each numbered entry ends in a comma, so tail has to supply the last one. longFeed(999, x)
    // therefore makes 1000 entries with x as the thousandth, and longFeed(1000, x) puts x just
    // past the cap.
    QByteArray body = R"({"skins": [)";
    for (int i = 0; i < count; ++i)
        body += skinWith(R"("likes": )" + QByteArray::number(i)) + ",";
    return body + tail + "]}";
}

// Which one differs, for the failure message.
QByteArray describe(const QByteArray &body)
{
    // Percent-encoding makes control bytes and broken UTF-8 readable in the log. A short body
    // keeps its JSON punctuation as it is; a long one is cut to 300 bytes before encoding.
    return body.size() > 300 ? body.left(300).toPercentEncoding() + "..."
                             : body.toPercentEncoding(" {}[]:,\"");
}

// Each body goes through both pairs of decoders, whatever it was meant to be, so a feed also tests
// what the skin decoder refuses.
bool decodesAsReference(const QByteArray &body)
{
    return ReferenceDecode::identical(API::Feed::decode(body), ReferenceDecode::feed(body))
        && ReferenceDecode::identical(WorkshopSkin::fromJson(body), ReferenceDecode::skin(body));
}

// One random edit of bytes, biased towards what JSON readers get wrong.
void mutate(QByteArray &bytes, QRandomGenerator &random)
{
    // The fragments aim at boundaries: halves of surrogate pairs, broken UTF-8, cut literals,
    // numbers at the edge of a double or of 64 bits, and keys the decoders look for. The NUL is
    // built by length, because a literal holding just that byte would convert to an empty array.
    static const QList<QByteArray> tokens = {
        "{",
        "}",
        "[",
        "]",
        ",",
        ":",
        "\"",
        "\\",
        "\\u",
        "\\ud800",
        "\\udc00",
        "\\u0069",
        "null",
        "true",
        "nul",
        "-",
        "-0",
        "0.",
        ".5",
        "1e400",
        "1e-400",
        "4.9e-324",
        "9223372036854775808",
        "1.5",
        "1e2",
        "\xc3\xa9",
        "\xed\xa0\x80",
        "\xf0\x9f\x98\x80",
        "\xc0\x80",
        "\xef\xbb\xbf",
        "\xff",
        " ",
        "\t",
        "\x0c",
        QByteArray(1, '\0'),
        "\"id\":",
        "\"likes\":",
        "\"skins\":",
        "\"width\":1.5,",
        "\"videoUrl\":null,",
    };
    // Gives a random index from 0 to size + extra - 1. An extra of 1 also allows the end, which
    // suits an insertion; 0 gives existing bytes only and needs a non-empty array, hence the
    // checks in the cases below.
    const auto at = [&](qsizetype extra) {
        return qsizetype(random.bounded(int(bytes.size() + extra)));
    };
    switch (random.bounded(5)) {
    case 0:
        if (!bytes.isEmpty())
            bytes[at(0)] = char(random.bounded(256));
        break;
    case 1:
        // This also works on an empty array, where at(1) can only be 0, so a body that was edited
        // down to nothing can grow again.
        bytes.insert(at(1), tokens.at(random.bounded(int(tokens.size()))));
        break;
    case 2:
        if (!bytes.isEmpty()) {
            const qsizetype from = at(0);
            // Removes 1 to 7 bytes, as the upper bound is exclusive; near the end, just those that
            // are left.
            bytes.remove(from, random.bounded(1, 8));
        }
        break;
    case 3:
        // A copied stretch makes duplicate keys, entries and nesting.
        if (!bytes.isEmpty()) {
            const qsizetype from = at(0);
            // The piece, 1 to 63 bytes long, is copied out first because the insertion may land
            // inside the stretch it came from.
            const QByteArray piece = bytes.mid(from, random.bounded(1, 64));
            bytes.insert(at(1), piece);
        }
        break;
    default:
        // Overwrites one byte with the first byte of a token, which hits structural characters far
        // more often than the fully random byte of case 0.
        if (!bytes.isEmpty())
            bytes[at(0)] = tokens.at(random.bounded(int(tokens.size()))).front();
        break;
    }
}

} // namespace

// Each row one rule of what is taken; accepted is what both must say.
void TestFeedReader::sameAsReference_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    const auto row = [](const char *name, const QByteArray &body, bool accepted) {
        QTest::newRow(name) << body << accepted;
    };
    row("fixture", fixture("feed-good.json"), true);
    // One bad entry rejects the whole feed; it is not dropped as an over-long one is.
    row("fixture with a bad second entry", fixture("feed-bad-second.json"), false);
    row("every member",
        feedWith(R"("videoUrl": "v", "duration": 2.5, "likes": 3, )"
                 R"("width": 1920, "height": 1080, "fps": 59.94)"),
        true);
    row("empty list", R"({"skins": []})", true);
    row("empty object", "{}", false);
    row("empty body", "", false);
    row("top-level array", R"([{"skins": []}])", false);
    row("top-level string", R"("skins")", false);

    // Around the document.
    row("byte order mark first",
        "\xef\xbb\xbf"
        R"({"skins": []})",
        true);
    // A byte order mark is taken only as the very first bytes, and only once.
    row("byte order mark after space",
        " \xef\xbb\xbf"
        R"({"skins": []})",
        false);
    row("byte order mark twice",
        "\xef\xbb\xbf\xef\xbb\xbf"
        R"({"skins": []})",
        false);
    row("space around", " \t\r\n{\"skins\" :\n[ ] }\n ", true);
    row("form feed is not space", "{\"skins\": []}\x0c", false);
    row("garbage after", R"({"skins": []}x)", false);
    row("NUL after", QByteArray(R"({"skins": []})") + '\0', false);
    row("second document after", R"({"skins": []}{})", false);
    row("unclosed", R"({"skins": [])", false);

    // Keys.
    row("skins as a later duplicate wins", R"({"skins": 5, "skins": []})", true);
    row("skins not a list at the end", R"({"skins": [], "skins": 5})", false);
    // A later skins key replaces an earlier one, even a broken one. The reader therefore can't
    // reject the feed when it meets the bad list; the verdict has to wait until the object closes.
    // Syntax errors are different and reject the body wherever they stand.
    row("broken skins then a good one", R"({"skins": [1], "skins": []})", true);
    row("good skins then a broken one", R"({"skins": [], "skins": [{}]})", false);
    row("skins null", R"({"skins": null})", false);
    // The second list has a skin more than the others and the third is broken, so entries or a
    // verdict left over from an earlier list would show up in the result.
    row("skins many times, the last decides",
        "{\"skins\": [" + skinWith({}) + "], \"skins\": [" + skinWith(R"("likes": 1)") + ", "
            + skinWith({}) + R"(], "skins": [1], "skins": [)" + skinWith(R"("likes": 2)") + "]}",
        true);
    row("skins many times, the last broken",
        "{\"skins\": [" + skinWith({}) + R"(], "skins": [)" + skinWith(R"("likes": 0.5)") + "]}",
        false);
    row("escaped skins key", R"({"\u0073kins": []})", true);
    // The decoded key is six characters long, so a comparison that stops at the NUL would wrongly
    // take it for skins.
    row("skins key with a NUL", R"({"skins\u0000": []})", false);
    row("member duplicate, last is right", feedWith(R"("id": 5, "id": "x")"), true);
    row("member duplicate, last is wrong", feedWith(R"("id": "x", "id": 5)"), false);
    // Null makes an optional member absent, so it must also clear the value read before it. The
    // next row shows that a required member can't be null.
    row("member duplicate, last is null", feedWith(R"("videoUrl": "v", "videoUrl": null)"), true);
    row("required member, last is null", feedWith(R"("title": null)"), false);
    row("escaped member key", feedWith(R"("\u006cikes": 4, "likes": 5, "l\u0069kes": 6)"), true);
    row("empty key", feedWith(R"("": 1)"), true);
    row("non-ASCII key", feedWith("\"l\xc3\xa9kes\": 1"), true);
    row("bad UTF-8 in a key", feedWith("\"l\xc3kes\": 1"), false);

    // Structure.
    row("missing colon", feedWith(R"("likes" 1)"), false);
    row("missing comma", R"({"skins": [] "x": 1})", false);
    row("comma before closing brace", R"({"skins": [],})", false);
    row("comma before closing bracket", R"({"skins": [{"id": "a"},]})", false);
    row("comma first in a list", R"({"skins": [,]})", false);
    row("value missing", R"({"skins": })", false);
    row("entry not an object", R"({"skins": [[]]})", false);
    // Members the decoder has no use for still have to be parsed in full, to find where they end
    // and whether they are valid.
    row("skipped member of every kind",
        feedWith(R"("tags": [1, "x", null, true, false, {"a": [{}]}, []], "o": {})"), true);
    // The limit counts every open object and list: 3 around the value plus 1021 arrays makes 1024,
    // which is accepted. One more makes 1025 and is refused.
    row("nested 1024 deep", feedWith("\"n\": " + nestedArrays(1021)), true);
    row("nested 1025 deep", feedWith("\"n\": " + nestedArrays(1022)), false);
    // Objects count like arrays, and the number in the innermost one adds no level.
    row("nested objects 1024 deep",
        feedWith("\"n\": " + QByteArray("{\"a\":").repeated(1021) + "1" + QByteArray(1021, '}')),
        true);
    row("nested objects 1025 deep",
        feedWith("\"n\": " + QByteArray("{\"a\":").repeated(1022) + "1" + QByteArray(1022, '}')),
        false);
    // Only the outer object encloses this value, so 1 + 1023 reaches the same limit of 1024.
    row("top-level member 1024 deep", R"({"skins": [], "n": )" + nestedArrays(1023) + "}", true);
    row("top-level member 1025 deep", R"({"skins": [], "n": )" + nestedArrays(1024) + "}", false);
    row("unclosed deep", R"({"skins": [], "n": )" + QByteArray(5000, '['), false);

    // Literals.
    row("true and false skipped", feedWith(R"("a": true, "b": false)"), true);
    row("null cut short", R"({"skins": [], "a": nul})", false);
    row("true misspelt", R"({"skins": [], "a": ture})", false);
    row("capital null", feedWith(R"("likes": Null)"), false);
    row("bool for a number", feedWith(R"("likes": true)"), false);

    // Numbers.
    row("integral double for an integer", feedWith(R"("width": 1920.000)"), true);
    row("exponent for an integer", feedWith(R"("likes": 1.5e3, "width": 1E2)"), true);
    row("fraction for an integer", feedWith(R"("width": 2.5e0)"), false);
    // This is 2^53 + 1, the first whole number a double can't hold. A reader that sends integers
    // through a double would end up one off.
    row("integer beyond 2^53", feedWith(R"("likes": 9007199254740993)"), true);
    row("integer beyond 2^53 as a double", feedWith(R"("duration": 9007199254740993)"), true);
    // A signed 64-bit integer ends at 2^63 - 1, so this is one too many, while -2^63 in the next
    // row just fits.
    row("2^63 for an integer", feedWith(R"("likes": 9223372036854775808)"), false);
    row("-2^63 for an integer", feedWith(R"("likes": -9223372036854775808)"), true);
    // This doesn't fit 64 bits, so it is read as a double. The nearest double is exactly -2^63,
    // which is back in range.
    row("below -2^63 rounds to it", feedWith(R"("likes": -9223372036854775809)"), true);
    row("30 digits", feedWith(R"("duration": 123456789012345678901234567890)"), true);
    // Zero and minus zero compare equal as numbers, so only the comparison of bits notices a lost
    // sign.
    row("minus zero", feedWith(R"("duration": -0, "fps": -0.0, "likes": -0)"), true);
    row("minus zero exponent", feedWith(R"("duration": -0e5, "fps": -0.0e-400)"), true);
    row("overflow", feedWith(R"("duration": 1e400)"), false);
    row("negative overflow", feedWith(R"("fps": -1e400)"), false);
    // A number too large for a double spoils the whole body, even in a member that is otherwise
    // ignored.
    row("overflow in a skipped member", feedWith(R"("x": [1e309])"), false);
    row("overflow after the cap", longFeed(1000, R"({"x": 1e999})"), false);
    row("largest double", feedWith(R"("duration": 1.7976931348623157e308)"), true);
    // A non-zero number that shrinks to zero is refused, although the zero with the same exponent
    // in the minus zero rows is accepted. The digits therefore matter, not just the result.
    row("underflow to zero", feedWith(R"("duration": 1e-400)"), false);
    // The least subnormal is about 4.94e-324. 2e-324 is less than half of that and rounds to zero,
    // so it is refused; 4.9e-324 rounds up to it and is accepted.
    row("below the least subnormal", feedWith(R"("duration": 2e-324)"), false);
    row("least subnormal", feedWith(R"("duration": 4.9e-324)"), true);
    row("subnormal", feedWith(R"("fps": 1e-310)"), true);
    row("least normal", feedWith(R"("fps": 2.2250738585072014e-308)"), true);
    // The value lies halfway between two doubles, ...992 and ...994, and the tie goes to the even
    // one, ...992.
    row("rounding halfway", feedWith(R"("duration": 9007199254740993.0)"), true);
    // Neither number may be judged by its digits alone. The 400 nines would overflow by
    // themselves, as the next row shows, but with e-350 they come to about 1e50.
    row("many digits",
        feedWith("\"duration\": 0." + QByteArray(800, '3') + "e1, \"fps\": " + QByteArray(400, '9')
                 + "e-350"),
        true);
    row("400 digits overflow", feedWith("\"duration\": " + QByteArray(400, '9')), false);
    // The accepted grammar is looser than standard JSON here: a point needs digits on one side
    // only. Leading zeros, plus signs and empty exponents are still refused below.
    row("point without fraction", feedWith(R"("duration": 1., "likes": 2.)"), true);
    row("point first", feedWith(R"("duration": .5, "fps": -.5)"), true);
    row("point then exponent", feedWith(R"("duration": 1.e5)"), true);
    row("exponent without digits", feedWith(R"("duration": 1e)"), false);
    row("exponent sign without digits", feedWith(R"("duration": 1e+)"), false);
    row("minus alone", feedWith(R"("duration": -)"), false);
    row("plus sign", feedWith(R"("duration": +1)"), false);
    row("leading zero", feedWith(R"("likes": 01)"), false);
    row("hexadecimal", feedWith(R"("likes": 0x10)"), false);
    row("infinity word", feedWith(R"("duration": Infinity)"), false);
    // The input stops right after a digit, so the reader has to check for the end before it looks
    // at the next byte.
    row("number ends the body", R"({"skins": [], "a": 1)", false);

    // Strings.
    row("escapes", feedWith(R"("title": "a\"b\\c\/d\be\ff\ng\rh\ti")"), true);
    row("unicode escape", feedWith(R"("title": "\u00e9\u20AC")"), true);
    row("surrogate pair escaped", feedWith(R"("title": "\ud83d\ude00")"), true);
    // Unpaired surrogates are accepted when escaped, since a QString can hold them. The same code
    // point written as raw UTF-8 is refused further down.
    row("lone high surrogate", feedWith(R"("title": "a\ud800b")"), true);
    row("lone low surrogate", feedWith(R"("creator": "\udc00")"), true);
    row("reversed surrogates", feedWith(R"("creator": "\ude00\ud83d")"), true);
    row("escaped NUL", feedWith(R"("creator": "a\u0000b")"), true);
    row("unknown escape", feedWith(R"("title": "\q\a\ ")"), true);
    // A backslash takes exactly one byte after it, even one that is invalid in UTF-8. In the next
    // row it takes only the \xc3, which leaves \xa9 as a stray continuation byte, and the body is
    // refused.
    row("backslash and a high byte", feedWith("\"title\": \"\\\xff\\\x80\""), true);
    row("backslash and a sequence", feedWith("\"title\": \"\\\xc3\xa9\""), false);
    row("short unicode escape", feedWith(R"("title": "\u12")"), false);
    row("non-hex unicode escape", feedWith(R"("title": "\u12g4")"), false);
    row("backslash ends the body", R"({"skins": [], "a": "\)", false);
    row("raw UTF-8", feedWith("\"title\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""), true);
    row("raw and escaped mixed", feedWith("\"title\": \"\xc3\xa9\\n\xf0\x9f\x98\x80\\u00e9\""),
        true);
    row("raw control characters", feedWith("\"title\": \"a\x01\x1f\tb\n\""), true);
    // The NUL is added as a character because a plain literal would end there; the reader must go
    // by the length of the body as well.
    row("raw NUL", feedWith(QByteArray("\"title\": \"a") + '\0' + "b\""), true);
    row("noncharacter", feedWith("\"title\": \"\xef\xbf\xbf\xef\xb7\x90\""), true);
    row("highest code point", feedWith("\"title\": \"\xf4\x8f\xbf\xbf\""), true);
    row("overlong NUL", feedWith("\"title\": \"\xc0\x80\""), false);
    row("overlong slash", feedWith("\"title\": \"\xe0\x80\xaf\""), false);
    row("encoded surrogate", feedWith("\"title\": \"\xed\xa0\x80\""), false);
    row("above U+10FFFF", feedWith("\"title\": \"\xf4\x90\x80\x80\""), false);
    row("five-byte form", feedWith("\"title\": \"\xf8\x88\x80\x80\x80\""), false);
    row("stray continuation", feedWith("\"title\": \"\x80\""), false);
    // The lead byte \xe2 announces three bytes, but the closing quote comes where the third should
    // be.
    row("cut sequence", feedWith("\"title\": \"\xe2\x82\""), false);
    row("bad UTF-8 in a skipped member", feedWith("\"x\": \"\xff\""), false);
    // Entries past the cap are not kept, yet their text is still checked, so bad UTF-8 there
    // rejects the feed.
    row("bad UTF-8 after the cap", longFeed(1000, "\"\xfe\""), false);
    row("bad escape in a skipped member", feedWith(R"("x": ["\u00"])"), false);
    row("string ends the body", R"({"skins": [], "a": "x)", false);

    // Limits and the cap.
    row("title at its limit", feedWith("\"title\": \"" + QByteArray(256, 't') + "\""), true);
    // Accepted here means that the feed decodes; the skin itself is missing from it, and the
    // comparison with the reference checks that.
    row("title over its limit is left out", feedWith("\"title\": \"" + QByteArray(257, 't') + "\""),
        true);
    // Each of these characters takes two UTF-16 units, so 129 of them make 258 and exceed the
    // limit of 256, though there are fewer than 256 characters. The skin is left out and the feed
    // still decodes.
    row("limit in UTF-16 units",
        feedWith("\"title\": \"" + QByteArray("\xf0\x9f\x98\x80").repeated(129) + "\""), true);
    row("1000 entries", longFeed(999, skinWith({})), true);
    // Entry 1001 is only checked for syntax, so a bare number passes. In the next row the same
    // number is entry 1000, which still has to be a skin, and the feed is refused.
    row("not an object after the cap", longFeed(1000, "5"), true);
    row("not an object at the cap", longFeed(999, "5"), false);
    row("syntax error after the cap", longFeed(1000, "{\"a\" 1}"), false);
}
void TestFeedReader::sameAsReference()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    // The row pins what Qt does; the reader must then do the same.
    QCOMPARE(ReferenceDecode::feed(body).has_value(), accepted);
    QVERIFY2(ReferenceDecode::identical(API::Feed::decode(body), ReferenceDecode::feed(body)),
             describe(body).constData());
}

// The same rules for a body holding one skin.
void TestFeedReader::skinSameAsReference_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("required only") << skinWith({}) << true;
    // The integers come in unusual forms: -0.0 is a whole number for likes, and 1e3 is a width of
    // 1000.
    QTest::newRow("every member") << skinWith(
        R"("videoUrl": "v", "duration": 2, "likes": -0.0, "width": 1e3, )"
        R"("height": 1080, "fps": 23.976)")
                                  << true;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + skinWith({}) << true;
    QTest::newRow("duplicate id, last wins") << skinWith(R"("id": "z")") << true;
    QTest::newRow("fraction for an integer") << skinWith(R"("likes": 0.5)") << false;
    // In a feed an over-long string only drops its skin. Here the skin is the whole body, so
    // nothing is left to return.
    QTest::newRow("over a limit") << skinWith("\"id\": \"" + QByteArray(257, 'i') + "\"") << false;
    QTest::newRow("garbage after") << skinWith({}) + "]" << false;
    QTest::newRow("a feed is not a skin") << fixture("feed-good.json") << false;
    QTest::newRow("array") << "[" + skinWith({}) + "]" << false;
}
void TestFeedReader::skinSameAsReference()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QCOMPARE(ReferenceDecode::skin(body).has_value(), accepted);
    QVERIFY2(ReferenceDecode::identical(WorkshopSkin::fromJson(body), ReferenceDecode::skin(body)),
             describe(body).constData());
}

// Every committed fuzz input and test fixture.
void TestFeedReader::corpus()
{
    int files = 0;
    // Only files directly in these two folders are read, since the iterator doesn't enter
    // subfolders.
    for (const char *folder : {"/fuzz/service/corpus", "/tests/service/data"}) {
        QDirIterator it(QStringLiteral(LUMAVESPER_SOURCE_DIR) + QLatin1String(folder), QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray body = file.readAll();
            QVERIFY2(decodesAsReference(body), qPrintable(file.fileName()));
            ++files;
        }
    }
    // A missing or empty folder gives no files and no error, so this count keeps the case from
    // passing without having compared much.
    QVERIFY(files > 100);
}

// Thousands of seeded random edits of a good feed and of a good skin, each compared.
void TestFeedReader::mutations_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<quint32>("randomSeed");
    // The generator's seeds are fixed, so a failure comes back on the next run. Changing the
    // tokens or the draws in mutate() changes the bodies that are tested.
    QTest::newRow("feed") << fixture("feed-good.json") << 20261219u;
    // The title comes a second time, with escapes, and likes is 2^53 + 1, so edits start close to
    // the rules on duplicates, escapes and exact integers.
    QTest::newRow("skin") << skinWith(R"("videoUrl": "v.webm", )"
                                      R"("duration": 2.5, "likes": 9007199254740993, )"
                                      R"("width": 1080, "height": 1920, "fps": 59.94, )"
                                      R"("title": "\u00e9t\u00e9")")
                          << 7u;
}
void TestFeedReader::mutations()
{
    QFETCH(QByteArray, seed);
    QFETCH(quint32, randomSeed);
    QVERIFY(!seed.isEmpty());
    // One generator runs through the whole loop, so each body depends on all the draws before it
    // and a single run can't be repeated alone.
    QRandomGenerator random(randomSeed);
    int accepted = 0;
    constexpr int kRuns = 3000;
    for (int run = 0; run < kRuns; ++run) {
        QByteArray body = seed;
        // Makes 1 to 3 edits, always from a fresh copy of the seed. Edits piling up over the runs
        // would soon leave nothing that decodes.
        const int edits = random.bounded(1, 4);
        for (int i = 0; i < edits; ++i)
            mutate(body, random);
        QVERIFY2(decodesAsReference(body), describe(body).constData());
        // Counts a body once if the reference takes it as a feed or as a skin. The total must lie
        // strictly between 300 and 2700 of the 3000 runs.
        accepted +=
            ReferenceDecode::feed(body).has_value() || ReferenceDecode::skin(body).has_value();
    }
    // Both outcomes are well represented, or the edits would be testing little.
    QVERIFY2(accepted > kRuns / 10 && accepted < kRuns * 9 / 10,
             qPrintable(QString::number(accepted)));
}

QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
