#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One community skin of the Workshop. Required members are plain strings; optional members are
// empty when the service left them out or sent null.
struct WorkshopSkin {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString creator MEMBER creator CONSTANT)
    Q_PROPERTY(QString posterUrl MEMBER posterUrl CONSTANT)
    // Neutral values for QML: "" without a video, 0 for an absent number.
    Q_PROPERTY(QString videoUrl READ videoUrlOrEmpty CONSTANT)
    Q_PROPERTY(double duration READ durationOrZero CONSTANT)
    Q_PROPERTY(double likes READ likesOrZero CONSTANT)
    Q_PROPERTY(double width READ widthOrZero CONSTANT)
    Q_PROPERTY(double height READ heightOrZero CONSTANT)
    Q_PROPERTY(double fps READ fpsOrZero CONSTANT)
    Q_PROPERTY(QString quality READ quality CONSTANT)

public:
    QString id;
    QString title;
    QString creator;
    QString posterUrl;
    std::optional<QString> videoUrl;
    std::optional<double> duration;
    std::optional<qint64> likes;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<double> fps;

    bool operator==(const WorkshopSkin &) const = default;

    // What the service may send, in UTF-16 code units: an id fits the shared record's pick, a
    // title two lines of a tile, a handle a line, a URL any real one.
    static constexpr qsizetype maxIdLength = 256;
    static constexpr qsizetype maxTitleLength = 256;
    static constexpr qsizetype maxCreatorLength = 128;
    static constexpr qsizetype maxUrlLength = 4096;
    // Skins of one feed beyond this many are left out.
    static constexpr qsizetype maxFeedSkins = 1000;
    // Every string within its limit above.
    [[nodiscard]] bool fitsLimits() const;

    // Decodes one skin; nothing when a required member is missing or not a string, any listed
    // member has the wrong type (a fractional number where an integer is wanted) or a string
    // breaks its limit.
    [[nodiscard]] static std::optional<WorkshopSkin> fromJson(const QByteArray &json);
    [[nodiscard]] QJsonObject toJson() const;

    // A one-line label such as "4K · 60 fps", "1080p" or "50 fps"; empty when nothing applies.
    [[nodiscard]] QString quality() const;

    [[nodiscard]] QString videoUrlOrEmpty() const { return videoUrl.value_or(QString()); }
    [[nodiscard]] double durationOrZero() const { return duration.value_or(0.0); }
    [[nodiscard]] double likesOrZero() const { return double(likes.value_or(0)); }
    [[nodiscard]] double widthOrZero() const { return double(width.value_or(0)); }
    [[nodiscard]] double heightOrZero() const { return double(height.value_or(0)); }
    [[nodiscard]] double fpsOrZero() const { return fps.value_or(0.0); }
};

size_t qHash(const WorkshopSkin &skin, size_t seed = 0) noexcept;

namespace API {

// The feed response: one required member "skins", an array of WorkshopSkin.
struct Feed {
    QList<WorkshopSkin> skins;

    bool operator==(const Feed &) const = default;

    // Nothing when the body is not an object with a "skins" array whose every entry decodes.
    // Entries whose strings break WorkshopSkin's limits are left out, and so is everything after
    // the first WorkshopSkin::maxFeedSkins entries.
    [[nodiscard]] static std::optional<Feed> decode(const QByteArray &body);
};

} // namespace API

Q_DECLARE_METATYPE(WorkshopSkin)
