#include "app/service/workshopskin.h"

#include "app/service/feedreader.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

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
    if (type == QJsonValue::Null)
        return Read::Absent;
    if (type != wanted)
        return Read::Wrong;
    return accept(value) ? Read::Value : Read::Wrong;
}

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
        if (value != v.toInteger(1))
            return false;
        out = value;
        return true;
    });
}

// Fills skin from object; false when the object is not a valid skin.
bool decodeInto(const QJsonObject &object, WorkshopSkin &skin)
{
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
    return readReal(object, "duration"_L1, skin.duration) != Read::Wrong
        && readInteger(object, "likes"_L1, skin.likes) != Read::Wrong
        && readInteger(object, "width"_L1, skin.width) != Read::Wrong
        && readInteger(object, "height"_L1, skin.height) != Read::Wrong
        && readReal(object, "fps"_L1, skin.fps) != Read::Wrong;
}

} // namespace

bool WorkshopSkin::fitsLimits() const
{
    return id.size() <= maxIdLength && title.size() <= maxTitleLength
        && creator.size() <= maxCreatorLength && posterUrl.size() <= maxUrlLength
        && (!videoUrl || videoUrl->size() <= maxUrlLength);
}

std::optional<WorkshopSkin> WorkshopSkin::fromJson(const QJsonObject &object)
{
    WorkshopSkin skin;
    if (!decodeInto(object, skin) || !skin.fitsLimits())
        return std::nullopt;
    return skin;
}

std::optional<WorkshopSkin> WorkshopSkin::fromJson(const QByteArray &json)
{
    return FeedReader::readSkin(json);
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
    return qHashMulti(seed, s.id, s.title, s.creator, s.posterUrl, s.videoUrl.value_or(QString()),
                      s.videoUrl.has_value(), s.duration.value_or(0.0), s.duration.has_value(),
                      s.likes.value_or(0), s.likes.has_value(), s.width.value_or(0),
                      s.width.has_value(), s.height.value_or(0), s.height.has_value(),
                      s.fps.value_or(0.0), s.fps.has_value());
}

namespace API {

std::optional<Feed> Feed::decode(const QByteArray &body)
{
    return FeedReader::readFeed(body);
}

} // namespace API
