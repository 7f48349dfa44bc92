/*
 * Converts Workshop skins to and from JSON and derives a quality label and a hash from their
 * members. Both decoders hand the bytes to FeedReader, which calls fitsLimits back: an over-long
 * skin is dropped from a feed, but makes a single-skin body fail. toJson makes no such check.
 */
#include "app/service/workshopskin.h"

#include "app/service/feedreader.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

bool WorkshopSkin::fitsLimits() const
{
    // Sizes count UTF-16 units, not bytes or visible characters; a length equal to its limit
    // passes.
    return id.size() <= maxIdLength && title.size() <= maxTitleLength
        && creator.size() <= maxCreatorLength && posterUrl.size() <= maxUrlLength
        && (!videoUrl || videoUrl->size() <= maxUrlLength);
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
    // Absent optionals are left out, not written as null; a present 0 is written.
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
    // Sorting the sides gives portrait and landscape the same label: 1080x1920 and 1920x1080 both
    // give 1080p.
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

    // The fraction is cut, not rounded: 59.94 gives "59 fps", and 47.9 gives no rate.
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
    // Hashing has_value() beside each value keeps an absent member distinct from a present zero or
    // empty one.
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
