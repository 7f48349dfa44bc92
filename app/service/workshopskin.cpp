#include "app/service/workshopskin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// Outcome of reading one member: absent/null, the value, or a type mismatch.
enum class Read { Absent, Value, Wrong };

Read readString(const QJsonValue &v, QString &out)
{
    if (v.isUndefined() || v.isNull())
        return Read::Absent;
    if (!v.isString())
        return Read::Wrong;
    out = v.toString();
    return Read::Value;
}

template<typename T>
Read readReal(const QJsonValue &v, std::optional<T> &out)
{
    if (v.isUndefined() || v.isNull())
        return Read::Absent;
    if (!v.isDouble())
        return Read::Wrong;
    out = v.toDouble();
    return Read::Value;
}

Read readInteger(const QJsonValue &v, std::optional<qint64> &out)
{
    if (v.isUndefined() || v.isNull())
        return Read::Absent;
    if (!v.isDouble())
        return Read::Wrong;
    const double d = v.toDouble();
    // 2^63 is the first double outside qint64.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0
        || d >= 9223372036854775808.0)
        return Read::Wrong;
    out = v.toInteger(qint64(d));
    return Read::Value;
}

} // namespace

std::optional<WorkshopSkin> WorkshopSkin::fromJson(const QJsonObject &object)
{
    WorkshopSkin skin;
    bool haveId = false, haveTitle = false, haveCreator = false, havePoster = false;
    // One pass over the members: lookups by key are linear in a QJsonObject.
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        Read r = Read::Absent;
        if (key == u"id") {
            r = readString(value, skin.id);
            haveId = r == Read::Value;
        } else if (key == u"title") {
            r = readString(value, skin.title);
            haveTitle = r == Read::Value;
        } else if (key == u"creator") {
            r = readString(value, skin.creator);
            haveCreator = r == Read::Value;
        } else if (key == u"posterUrl") {
            r = readString(value, skin.posterUrl);
            havePoster = r == Read::Value;
        } else if (key == u"videoUrl") {
            QString text;
            r = readString(value, text);
            if (r == Read::Value)
                skin.videoUrl = text;
        } else if (key == u"duration") {
            r = readReal(value, skin.duration);
        } else if (key == u"likes") {
            r = readInteger(value, skin.likes);
        } else if (key == u"width") {
            r = readInteger(value, skin.width);
        } else if (key == u"height") {
            r = readInteger(value, skin.height);
        } else if (key == u"fps") {
            r = readReal(value, skin.fps);
        }
        if (r == Read::Wrong)
            return std::nullopt;
    }
    if (!haveId || !haveTitle || !haveCreator || !havePoster)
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
    feed.skins.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            return std::nullopt;
        auto skin = WorkshopSkin::fromJson(entry.toObject());
        if (!skin)
            return std::nullopt;
        feed.skins.append(std::move(*skin));
    }
    return feed;
}

} // namespace API
