#include "app/service/workshopskin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// Outcome of reading one member: absent/null, the value, or a type mismatch.
enum class Read { Absent, Value, Wrong };

// Each reader asks for the type once: QJsonValue::type() is not inline.
Read readString(const QJsonValue &v, QString &out)
{
    switch (v.type()) {
    case QJsonValue::String:
        out = v.toString();
        return Read::Value;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Read::Absent;
    default:
        return Read::Wrong;
    }
}

Read readReal(const QJsonValue &v, std::optional<double> &out)
{
    switch (v.type()) {
    case QJsonValue::Double:
        out = v.toDouble();
        return Read::Value;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Read::Absent;
    default:
        return Read::Wrong;
    }
}

Read readInteger(const QJsonValue &v, std::optional<qint64> &out)
{
    switch (v.type()) {
    case QJsonValue::Double: {
        // toInteger gives its default for a fraction or a value outside qint64; two different
        // defaults tell that apart from a real value.
        const qint64 value = v.toInteger(0);
        if (value != v.toInteger(1))
            return Read::Wrong;
        out = value;
        return Read::Value;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Read::Absent;
    default:
        return Read::Wrong;
    }
}

// Fills skin from object; false when the object is not a valid skin.
bool decodeInto(const QJsonObject &object, WorkshopSkin &skin)
{
    // Lookups by Latin-1 key search the sorted members in place; iterating would build a
    // QString for every key.
    const auto member = [&object](const char *key) { return object.value(QLatin1String(key)); };
    if (readString(member("id"), skin.id) != Read::Value
        || readString(member("title"), skin.title) != Read::Value
        || readString(member("creator"), skin.creator) != Read::Value
        || readString(member("posterUrl"), skin.posterUrl) != Read::Value)
        return false;
    QString video;
    switch (readString(member("videoUrl"), video)) {
    case Read::Value:
        skin.videoUrl = std::move(video);
        break;
    case Read::Wrong:
        return false;
    case Read::Absent:
        break;
    }
    return readReal(member("duration"), skin.duration) != Read::Wrong
        && readInteger(member("likes"), skin.likes) != Read::Wrong
        && readInteger(member("width"), skin.width) != Read::Wrong
        && readInteger(member("height"), skin.height) != Read::Wrong
        && readReal(member("fps"), skin.fps) != Read::Wrong;
}

} // namespace

std::optional<WorkshopSkin> WorkshopSkin::fromJson(const QJsonObject &object)
{
    WorkshopSkin skin;
    if (!decodeInto(object, skin))
        return std::nullopt;
    return skin;
}

std::optional<WorkshopSkin> WorkshopSkin::fromJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

QJsonObject WorkshopSkin::toJson() const
{
    QJsonObject o{{u"id"_qs, id},
                  {u"title"_qs, title},
                  {u"creator"_qs, creator},
                  {u"posterUrl"_qs, posterUrl}};
    if (videoUrl)
        o.insert(u"videoUrl", *videoUrl);
    if (duration)
        o.insert(u"duration", *duration);
    if (likes)
        o.insert(u"likes", *likes);
    if (width)
        o.insert(u"width", *width);
    if (height)
        o.insert(u"height", *height);
    if (fps)
        o.insert(u"fps", *fps);
    return o;
}

QString WorkshopSkin::quality() const
{
    const qint64 w = width.value_or(0);
    const qint64 h = height.value_or(0);
    const qint64 longSide = std::max(w, h);
    const qint64 shortSide = std::min(w, h);
    QString resolution;
    if (longSide >= 3840 || shortSide >= 2160)
        resolution = u"4K"_qs;
    else if (longSide >= 2560 || shortSide >= 1440)
        resolution = u"1440p"_qs;
    else if (longSide >= 1920 || shortSide >= 1080)
        resolution = u"1080p"_qs;
    else if (shortSide >= 720)
        resolution = u"720p"_qs;

    QString rate;
    // A rate whose whole part does not fit a 64-bit integer is not a real frame rate: no part.
    if (fps && *fps >= 48 && *fps < 9223372036854775808.0)
        rate = QString::number(qint64(std::trunc(*fps))) + u" fps"_qs;

    if (!resolution.isEmpty() && !rate.isEmpty())
        return resolution + u" \u00B7 "_qs + rate;
    return resolution.isEmpty() ? rate : resolution;
}

size_t qHash(const WorkshopSkin &s, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.id);
    seed = combine(seed, s.title);
    seed = combine(seed, s.creator);
    seed = combine(seed, s.posterUrl);
    seed = combine(seed, s.videoUrl.value_or(QString()));
    seed = combine(seed, s.videoUrl.has_value());
    seed = combine(seed, s.duration.value_or(0.0));
    seed = combine(seed, s.duration.has_value());
    seed = combine(seed, s.likes.value_or(0));
    seed = combine(seed, s.likes.has_value());
    seed = combine(seed, s.width.value_or(0));
    seed = combine(seed, s.width.has_value());
    seed = combine(seed, s.height.value_or(0));
    seed = combine(seed, s.height.has_value());
    seed = combine(seed, s.fps.value_or(0.0));
    seed = combine(seed, s.fps.has_value());
    return seed;
}

namespace API {

std::optional<Feed> Feed::decode(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const auto skins = object.constFind(u"skins");
    if (skins == object.constEnd() || !skins->isArray())
        return std::nullopt;
    const QJsonArray array = skins->toArray();
    Feed feed;
    // Decoded in place: no temporary skin is moved into the list.
    feed.skins.resize(array.size());
    qsizetype i = 0;
    for (const QJsonValue &entry : array) {
        if (!entry.isObject() || !decodeInto(entry.toObject(), feed.skins[i++]))
            return std::nullopt;
    }
    return feed;
}

} // namespace API
