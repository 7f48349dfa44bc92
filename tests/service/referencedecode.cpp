/*
 * Parses a body into a QJsonDocument tree and copies its members into Workshop values. The feed
 * and skin functions share decodeInto, which reads through readMember and its typed wrappers;
 * these tell an absent member from a mistyped one, so optional members may be missing but not
 * malformed. Limits are checked only after decoding. The identical overloads compare two results
 * member by member, with same handling the optional ones.
 */
#include "tests/service/referencedecode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <bit>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace {

// Outcome of reading one member: absent/null, the value, or a type mismatch.
enum class Read { Absent, Value, Wrong };

// Members are found by Latin-1 key (a binary search over the sorted keys, comparing in place)
// and read through QJsonValueConstRef, so no key string and no QJsonValue is built on the way.
template<typename Accept>
Read readMember(const QJsonObject &object, QLatin1String key, QJsonValue::Type wanted,
                Accept &&accept)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return Read::Absent;
    const QJsonValueConstRef value = it.value();
    const QJsonValue::Type type = value.type();
    // A null counts as a missing key: fine for an optional member, but it still rejects the object
    // when the member is required.
    if (type == QJsonValue::Null)
        return Read::Absent;
    if (type != wanted)
        return Read::Wrong;
    // The callback has the last word and can refuse a value of the right JSON type, as readInteger
    // does for fractions.
    return accept(value) ? Read::Value : Read::Wrong;
}

// Out is written only inside the callback, so an absent or mistyped member leaves the caller's
// value as it was.
Read readString(const QJsonObject &object, QLatin1String key, QString &out)
{
    return readMember(object, key, QJsonValue::String, [&out](QJsonValueConstRef v) {
        out = v.toString();
        return true;
    });
}

Read readReal(const QJsonObject &object, QLatin1String key, std::optional<double> &out)
{
    return readMember(object, key, QJsonValue::Double, [&out](QJsonValueConstRef v) {
        out = v.toDouble();
        return true;
    });
}

Read readInteger(const QJsonObject &object, QLatin1String key, std::optional<qint64> &out)
{
    return readMember(object, key, QJsonValue::Double, [&out](QJsonValueConstRef v) {
        // toInteger gives its default for a fraction or a value outside qint64; two different
        // defaults tell that apart from a real value.
        const qint64 value = v.toInteger(0);
        // For 7 both calls give 7; for 2.5 they give 0 and 1, which differ, so the member is
        // Wrong.
        if (value != v.toInteger(1))
            return false;
        out = value;
        return true;
    });
}

// Fills skin from object; false when the object is not a valid skin.
bool decodeInto(const QJsonObject &object, WorkshopSkin &skin)
{
    // All four must be present as strings, though an empty string passes here. The first miss ends
    // the chain with skin partly filled, so callers must drop it on false.
    if (readString(object, "id"_L1, skin.id) != Read::Value
        || readString(object, "title"_L1, skin.title) != Read::Value
        || readString(object, "creator"_L1, skin.creator) != Read::Value
        || readString(object, "posterUrl"_L1, skin.posterUrl) != Read::Value)
        return false;
    QString video;
    switch (readString(object, "videoUrl"_L1, video)) {
    case Read::Value:
        skin.videoUrl = std::move(video);
        break;
    case Read::Wrong:
        return false;
    case Read::Absent:
        break;
    }
    // Only a mistyped value rejects the object here; Absent passes and leaves the optional empty.
    return readReal(object, "duration"_L1, skin.duration) != Read::Wrong
        && readInteger(object, "likes"_L1, skin.likes) != Read::Wrong
        && readInteger(object, "width"_L1, skin.width) != Read::Wrong
        && readInteger(object, "height"_L1, skin.height) != Read::Wrong
        && readReal(object, "fps"_L1, skin.fps) != Read::Wrong;
}

} // namespace

namespace ReferenceDecode {

std::optional<API::Feed> feed(const QByteArray &body)
{
    // Text that does not parse gives a null document, which the isObject check turns down too.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const auto skins = object.constFind(u"skins");
    if (skins == object.constEnd() || !skins->isArray())
        return std::nullopt;
    const QJsonArray array = skins->toArray();
    API::Feed feed;
    // Entries past the cap are not looked at, so a malformed one there does not reject the feed.
    const qsizetype count = std::min(array.size(), WorkshopSkin::maxFeedSkins);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue entry = array.at(i);
        WorkshopSkin skin;
        // One malformed entry rejects the whole feed, while a well-formed one over the limits is
        // merely left out below.
        if (!entry.isObject() || !decodeInto(entry.toObject(), skin))
            return std::nullopt;
        if (skin.fitsLimits())
            feed.skins.append(std::move(skin));
    }
    return feed;
}

std::optional<WorkshopSkin> skin(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return skin(doc.object());
}

std::optional<WorkshopSkin> skin(const QJsonObject &object)
{
    WorkshopSkin skin;
    if (!decodeInto(object, skin) || !skin.fitsLimits())
        return std::nullopt;
    return skin;
}

namespace {

template<typename T>
bool same(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Compares bit patterns, because == would call 0.0 and -0.0 equal and a NaN different from
    // itself.
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
    else
        return *a == *b;
}

} // namespace

bool identical(const WorkshopSkin &a, const WorkshopSkin &b)
{
    return a.id == b.id && a.title == b.title && a.creator == b.creator
        && a.posterUrl == b.posterUrl && same(a.videoUrl, b.videoUrl)
        && same(a.duration, b.duration) && same(a.likes, b.likes) && same(a.width, b.width)
        && same(a.height, b.height) && same(a.fps, b.fps);
}

bool identical(const std::optional<API::Feed> &a, const std::optional<API::Feed> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The four-iterator form compares lengths as well, so a feed that is only the start of the
    // other one is not identical.
    return std::equal(a->skins.begin(), a->skins.end(), b->skins.begin(), b->skins.end(),
                      [](const WorkshopSkin &x, const WorkshopSkin &y) { return identical(x, y); });
}

bool identical(const std::optional<WorkshopSkin> &a, const std::optional<WorkshopSkin> &b)
{
    return a.has_value() == b.has_value() && (!a || identical(*a, *b));
}

} // namespace ReferenceDecode
