#include "app/service/feedreader.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// Qt's parser refuses a document with more arrays and objects open at once than this.
constexpr int kMaxDepth = 1024;
// The shortest skin the service can send, {"id":"","title":"","creator":"","posterUrl":""}: the
// list is reserved for as many as the rest of the body could hold, never beyond the feed's cap.
constexpr qsizetype kShortestSkin = 48;

// A member's outcome; the last of duplicate keys decides it, as in a QJsonObject.
enum class Read : quint8 { Absent, Value, Wrong };

struct Number {
    bool integral = false; // true for what QJsonValue::toInteger takes
    qint64 integer = 0;
    double real = 0;

    [[nodiscard]] double toDouble() const { return integral ? double(integer) : real; }
};

// A string's bytes between its quotes, already checked.
struct Span {
    const char *begin = nullptr;
    const char *end = nullptr;
    bool ascii = true;
    bool escaped = false;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A double that is a whole number in qint64's range, the way Qt's parser stores such a number
// as an integer (-0.0 included, as 0).
bool wholeInt64(double v, qint64 &out)
{
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        return false;
    out = qint64(v);
    return double(out) == v;
}

// -?(0|[1-9][0-9]*) into out; false when it does not fit qint64.
bool parseInt64(const char *p, const char *end, qint64 &out)
{
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 value = 0;
    for (; p < end; ++p) {
        const auto digit = quint64(*p - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = negative ? qint64(0 - value) : qint64(value);
    return true;
}

// Steps over one UTF-8 sequence starting at a byte >= 0x80; false for an invalid, overlong or
// cut-off one, a surrogate or a code point above U+10FFFF (what Qt refuses too).
bool skipUtf8(const char *&p, const char *end)
{
    const auto lead = uchar(*p);
    int more = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        more = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        more = 2;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        more = 3;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return false;
    }
    if (end - p <= more)
        return false;
    const auto second = uchar(p[1]);
    if (second < low || second > high)
        return false;
    for (int i = 2; i <= more; ++i) {
        if ((uchar(p[i]) & 0xc0) != 0x80)
            return false;
    }
    p += more + 1;
    return true;
}

// The text of a checked string that has escapes. Each input byte gives at most one UTF-16 unit
// (a four-byte sequence gives two), so the bytes' count bounds the result.
QString unescape(const Span &span)
{
    QString text(span.end - span.begin, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    auto *const first = out;
    const char *p = span.begin;
    while (p < span.end) {
        const auto c = uchar(*p);
        if (c == '\\') {
            const auto escaped = uchar(p[1]);
            p += 2;
            switch (escaped) {
            case 'b':
                *out++ = 0x08;
                break;
            case 'f':
                *out++ = 0x0c;
                break;
            case 'n':
                *out++ = 0x0a;
                break;
            case 'r':
                *out++ = 0x0d;
                break;
            case 't':
                *out++ = 0x09;
                break;
            case 'u':
                // One UTF-16 unit as written: a lone surrogate stays, as Qt keeps it.
                *out++ = char16_t(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4
                                  | hexValue(p[3]));
                p += 4;
                break;
            default:
                // Any other byte stands for itself, read as Latin-1 (\" \\ \/ and Qt's leniency).
                *out++ = escaped;
                break;
            }
        } else if (c < 0x80) {
            *out++ = c;
            ++p;
        } else if (c < 0xe0) {
            *out++ = char16_t((c & 0x1f) << 6 | (uchar(p[1]) & 0x3f));
            p += 2;
        } else if (c < 0xf0) {
            *out++ = char16_t((c & 0x0f) << 12 | (uchar(p[1]) & 0x3f) << 6 | (uchar(p[2]) & 0x3f));
            p += 3;
        } else {
            const char32_t u = char32_t(c & 0x07) << 18 | char32_t(uchar(p[1]) & 0x3f) << 12
                | char32_t(uchar(p[2]) & 0x3f) << 6 | char32_t(uchar(p[3]) & 0x3f);
            *out++ = QChar::highSurrogate(u);
            *out++ = QChar::lowSurrogate(u);
            p += 4;
        }
    }
    text.truncate(out - first);
    return text;
}

QString toText(const Span &span)
{
    const qsizetype size = span.end - span.begin;
    if (span.escaped)
        return unescape(span);
    return span.ascii ? QString::fromLatin1(span.begin, size) : QString::fromUtf8(span.begin, size);
}

// Whether a key reads as name: compared in place unless it has escapes ("\u0069d" is "id").
bool keyIs(const Span &key, QLatin1StringView name)
{
    if (!key.escaped) {
        return key.end - key.begin == name.size()
            && std::memcmp(key.begin, name.data(), size_t(name.size())) == 0;
    }
    return unescape(key) == name;
}

enum SkinMember {
    Id,
    Title,
    Creator,
    PosterUrl,
    VideoUrl,
    Duration,
    Likes,
    Width,
    Height,
    Fps,
    MemberCount,
    Unknown = MemberCount,
};

constexpr std::array<QLatin1StringView, MemberCount> kMemberNames = {
    QLatin1StringView("id"),        QLatin1StringView("title"),    QLatin1StringView("creator"),
    QLatin1StringView("posterUrl"), QLatin1StringView("videoUrl"), QLatin1StringView("duration"),
    QLatin1StringView("likes"),     QLatin1StringView("width"),    QLatin1StringView("height"),
    QLatin1StringView("fps"),
};

SkinMember memberOf(const Span &key)
{
    // A key with escapes is decoded once, not once per name.
    const QString decoded = key.escaped ? unescape(key) : QString();
    for (int i = 0; i < MemberCount; ++i) {
        const QLatin1StringView name = kMemberNames[size_t(i)];
        if (key.escaped ? decoded == name : keyIs(key, name))
            return SkinMember(i);
    }
    return Unknown;
}

// Reads one body front to back. Every step checks the end first, so nothing past it is read;
// nesting is counted, never recursed into.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes)
        : m_p(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }

    // The opening brace of the top-level object, after a UTF-8 byte order mark and space.
    bool openTopObject()
    {
        if (m_end - m_p > 3 && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0)
            m_p += 3;
        skipSpace();
        return m_p < m_end && *m_p == '{';
    }

    // Nothing but space after the top-level value.
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    // The body's "skins": the last such member decides, as it would in a QJsonObject.
    bool feed(std::optional<API::Feed> &result)
    {
        bool done = false;
        if (!begin(done))
            return false;
        while (!done) {
            Span key;
            if (!memberHead(key))
                return false;
            if (keyIs(key, QLatin1StringView("skins"))) {
                if (result)
                    m_spare = std::move(result->skins);
                result.reset();
                if (!skins(result))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
            if (!next(done))
                return false;
        }
        return true;
    }

    // One skin object; valid tells whether its members decode.
    bool skin(WorkshopSkin &skin, bool &valid)
    {
        std::array<Read, MemberCount> read{};
        QString video;
        std::array<Number, MemberCount> numbers{};
        bool done = false;
        if (!begin(done))
            return false;
        while (!done) {
            Span key;
            if (!memberHead(key))
                return false;
            const SkinMember member = memberOf(key);
            bool ok = true;
            switch (member) {
            case Id:
                ok = stringMember(skin.id, read[member]);
                break;
            case Title:
                ok = stringMember(skin.title, read[member]);
                break;
            case Creator:
                ok = stringMember(skin.creator, read[member]);
                break;
            case PosterUrl:
                ok = stringMember(skin.posterUrl, read[member]);
                break;
            case VideoUrl:
                ok = stringMember(video, read[member]);
                break;
            case Duration:
            case Fps:
                ok = numberMember(numbers[member], read[member], false);
                break;
            case Likes:
            case Width:
            case Height:
                ok = numberMember(numbers[member], read[member], true);
                break;
            case Unknown:
                ok = skipValue();
                break;
            }
            if (!ok || !next(done))
                return false;
        }
        valid = true;
        for (const SkinMember required : {Id, Title, Creator, PosterUrl})
            valid = valid && read[required] == Read::Value;
        for (int m = VideoUrl; m < MemberCount; ++m)
            valid = valid && read[size_t(m)] != Read::Wrong;
        if (!valid)
            return true;
        if (read[VideoUrl] == Read::Value)
            skin.videoUrl = std::move(video);
        const auto real = [&](SkinMember m) {
            return read[m] == Read::Value ? std::optional<double>(numbers[m].toDouble())
                                          : std::nullopt;
        };
        const auto integer = [&](SkinMember m) {
            return read[m] == Read::Value ? std::optional<qint64>(numbers[m].integer)
                                          : std::nullopt;
        };
        skin.duration = real(Duration);
        skin.likes = integer(Likes);
        skin.width = integer(Width);
        skin.height = integer(Height);
        skin.fps = real(Fps);
        return true;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // At '{' or '[': one level deeper. done when it closes at once; otherwise the next byte
    // exists and, in an object, is a key's quote.
    bool begin(bool &done)
    {
        const bool array = *m_p == '[';
        ++m_p;
        if (++m_depth > kMaxDepth)
            return false;
        m_inArray[size_t(m_depth)] = array;
        skipSpace();
        return closeOrEntry(done, true);
    }

    // After a value in the innermost array or object: a comma and the start of the next entry
    // (a key's quote in an object), or the closing bracket (done).
    bool next(bool &done)
    {
        skipSpace();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            skipSpace();
            return closeOrEntry(done, false);
        }
        return closeOrEntry(done, true) && done;
    }

    bool closeOrEntry(bool &done, bool mayClose)
    {
        if (m_p >= m_end)
            return false;
        const bool array = m_inArray[size_t(m_depth)];
        done = mayClose && *m_p == (array ? ']' : '}');
        if (done) {
            ++m_p;
            --m_depth;
            return true;
        }
        return array || *m_p == '"';
    }

    // At a key's quote: the key, its colon, and the value's first byte.
    bool memberHead(Span &key)
    {
        if (!string(key))
            return false;
        skipSpace();
        if (m_p >= m_end || *m_p != ':')
            return false;
        ++m_p;
        skipSpace();
        return m_p < m_end;
    }

    // At a quote: checks the string through its closing quote.
    bool string(Span &span)
    {
        const char *p = m_p + 1;
        span = Span{p, nullptr, true, false};
        while (p < m_end) {
            const char c = *p;
            if (c == '"') {
                span.end = p;
                m_p = p + 1;
                // Qt calls a string that ends the body unterminated.
                return m_p < m_end;
            }
            if (uchar(c) < 0x80) {
                if (c == '\\') {
                    span.escaped = true;
                    if (m_end - p < 2)
                        return false;
                    if (p[1] == 'u') {
                        if (m_end - p < 6)
                            return false;
                        for (int i = 2; i < 6; ++i) {
                            if (hexValue(p[i]) < 0)
                                return false;
                        }
                        p += 6;
                    } else {
                        p += 2;
                    }
                } else {
                    ++p;
                }
                continue;
            }
            span.ascii = false;
            if (!skipUtf8(p, m_end))
                return false;
        }
        return false;
    }

    bool literal(const char *word, qsizetype size)
    {
        // Qt wants a byte after the word before it compares; a valid body always has one.
        if (m_end - m_p <= size || std::memcmp(m_p, word, size_t(size)) != 0)
            return false;
        m_p += size;
        return true;
    }

    // The same scan as Qt's parser, and its conversions for anything but plain cases.
    bool number(Number &out)
    {
        const char *const start = m_p;
        const char *p = m_p;
        bool integral = true; // no exponent, no nonzero fraction digit
        bool plain = true;    // the JSON grammar's form
        bool point = false;
        if (p < m_end && *p == '-')
            ++p;
        const char *const digits = p;
        if (p < m_end && *p == '0') {
            ++p;
        } else {
            while (p < m_end && isDigit(*p))
                ++p;
        }
        plain = p > digits;
        if (p < m_end && *p == '.') {
            point = true;
            const char *const fraction = ++p;
            for (; p < m_end && isDigit(*p); ++p)
                integral = integral && *p == '0';
            plain = plain && p > fraction;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p < m_end && (*p == '-' || *p == '+'))
                ++p;
            const char *const exponent = p;
            while (p < m_end && isDigit(*p))
                ++p;
            plain = plain && p > exponent;
        }
        if (p >= m_end || p == start)
            return false;
        m_p = p;
        const QByteArray text = QByteArray::fromRawData(start, p - start);
        if (integral && plain && !point) {
            if (parseInt64(start, p, out.integer)) {
                out.integral = true;
                return true;
            }
        } else if (integral && !plain) {
            bool ok = false;
            out.integer = text.toLongLong(&ok);
            if (ok) {
                out.integral = true;
                return true;
            }
        }
        double value = 0;
        bool ok = false;
        if (plain) {
            // Correctly rounded like Qt's conversion; zero, subnormal and out-of-range results,
            // where the two could differ in what they refuse, go to Qt's.
            const auto [end, error] = std::from_chars(start, p, value);
            ok = error == std::errc() && end == p && std::isnormal(value);
        }
        if (!ok)
            value = text.toDouble(&ok);
        if (!ok)
            return false;
        out.integral = wholeInt64(value, out.integer);
        out.real = value;
        return true;
    }

    bool scalar()
    {
        Span span;
        Number n;
        switch (*m_p) {
        case '"':
            return string(span);
        case 'n':
            return literal("null", 4);
        case 't':
            return literal("true", 4);
        case 'f':
            return literal("false", 5);
        case ',':
        case ']':
        case '}':
            return false;
        default:
            return number(n);
        }
    }

    // Checks one value of any kind and steps over it, without recursion: the open arrays and
    // objects are one bit each, bounded by the nesting limit.
    bool skipValue()
    {
        const int base = m_depth;
        for (;;) {
            bool done = false;
            Span key;
            if (*m_p == '{' || *m_p == '[') {
                const bool object = *m_p == '{';
                if (!begin(done))
                    return false;
                if (!done) {
                    if (object && !memberHead(key))
                        return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value is complete: close every container it completes.
            while (m_depth > base) {
                const bool array = m_inArray[size_t(m_depth)];
                if (!next(done))
                    return false;
                if (!done) {
                    if (!array && !memberHead(key))
                        return false;
                    break;
                }
            }
            if (m_depth == base)
                return true;
        }
    }

    bool stringMember(QString &out, Read &read)
    {
        if (*m_p == '"') {
            Span span;
            if (!string(span))
                return false;
            out = toText(span);
            read = Read::Value;
            return true;
        }
        if (*m_p == 'n') {
            read = Read::Absent;
            return literal("null", 4);
        }
        read = Read::Wrong;
        return skipValue();
    }

    bool numberMember(Number &out, Read &read, bool wantInteger)
    {
        switch (*m_p) {
        case 'n':
            read = Read::Absent;
            return literal("null", 4);
        case '"':
        case '{':
        case '[':
        case 't':
        case 'f':
            read = Read::Wrong;
            return skipValue();
        default:
            if (!number(out))
                return false;
            read = !wantInteger || out.integral ? Read::Value : Read::Wrong;
            return true;
        }
    }

    bool skins(std::optional<API::Feed> &result)
    {
        if (*m_p != '[') {
            // Not a list: no feed, unless a later "skins" is one.
            return skipValue();
        }
        bool done = false;
        if (!begin(done))
            return false;
        // The list of an earlier "skins" is reused, so that a body repeating the member many
        // times allocates once.
        API::Feed feed;
        feed.skins.swap(m_spare);
        feed.skins.clear();
        qsizetype entries = 0;
        bool broken = false;
        while (!done) {
            // Entries past the cap are only checked.
            if (broken || entries == WorkshopSkin::maxFeedSkins) {
                if (!skipValue())
                    return false;
            } else {
                ++entries;
                if (*m_p != '{') {
                    broken = true;
                    if (!skipValue())
                        return false;
                } else {
                    if (feed.skins.capacity() == 0) {
                        feed.skins.reserve(
                            std::min(WorkshopSkin::maxFeedSkins, (m_end - m_p) / kShortestSkin));
                    }
                    WorkshopSkin &skin = feed.skins.emplaceBack();
                    bool valid = false;
                    if (!this->skin(skin, valid))
                        return false;
                    broken = !valid;
                    // Over-long strings are the service's mistake in one entry, not a broken
                    // feed: left out.
                    if (!valid || !skin.fitsLimits())
                        feed.skins.removeLast();
                }
                if (broken)
                    feed.skins.clear();
            }
            if (!next(done))
                return false;
        }
        if (broken) {
            m_spare.swap(feed.skins);
        } else {
            result = std::move(feed);
        }
        return true;
    }

    const char *m_p;
    const char *const m_end;
    int m_depth = 0;
    std::bitset<kMaxDepth + 1> m_inArray;
    QList<WorkshopSkin> m_spare;
};

} // namespace

namespace FeedReader {

std::optional<API::Feed> readFeed(QByteArrayView body)
{
    Reader reader(body);
    std::optional<API::Feed> feed;
    if (!reader.openTopObject() || !reader.feed(feed) || !reader.atEnd() || !feed)
        return std::nullopt;
    // The list was reserved for what the body could hold; the kept skins stay for a while.
    if (feed->skins.capacity() > 2 * feed->skins.size())
        feed->skins.squeeze();
    return feed;
}

std::optional<WorkshopSkin> readSkin(QByteArrayView body)
{
    Reader reader(body);
    WorkshopSkin skin;
    bool valid = false;
    if (!reader.openTopObject() || !reader.skin(skin, valid) || !reader.atEnd() || !valid
        || !skin.fitsLimits())
        return std::nullopt;
    return skin;
}

} // namespace FeedReader
