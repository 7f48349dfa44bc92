#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// Remote posters for QML, as "image://poster/<percent-encoded URL>": fetched with one network
// manager on the GUI thread with an HTTP disk cache in the XDG cache folder (a second visit
// draws its tiles without asking the network), decoded off the GUI thread, and never with an
// account token (the service client keeps its own manager). Only http and https URLs load, and
// the extension bundle's own posters (a file URL of a file in its poster folder), read from disk.
// A poster's request ends when its body passes 8 MB, when it follows more than a few redirects
// and when its host stalls for the stall timeout (first bytes included); the tile then shows
// its plain fill.
//
// A source may end in "?tile=R,E,RRGGBB" (R and E in device pixels): the poster is then decoded
// to exactly the requested size, cropped to fill it, with its top corners rounded to radius R
// and, when E > 0, an E-pixel edge of colour RRGGBB drawn inside its top and sides. A fourth
// field "all" ("?tile=R,E,RRGGBB,all") rounds (and edges) all four corners. A tile shows that
// picture as it is, with no mask or outline layer of its own.
class PosterImageProvider : public QQuickAsyncImageProvider
{
public:
    // Create on the GUI thread; the engine that it is added to owns it.
    explicit PosterImageProvider(QString cacheDirectory = defaultCacheDirectory());
    ~PosterImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    [[nodiscard]] QString cacheDirectory() const { return m_cacheDirectory; }
    // "posters" in the application's XDG cache folder.
    [[nodiscard]] static QString defaultCacheDirectory();
    // 5 s; tests shorten it.
    static void setStallTimeout(int ms);
    // The image source for a poster URL; empty for anything but an absolute http(s) URL.
    [[nodiscard]] static QUrl sourceFor(const QString &posterUrl);

    // How a tile's poster is baked: corner radius and edge width in device pixels, the edge's
    // colour, and whether the lower corners are rounded too.
    struct Tile {
        qreal radius = 0;
        qreal edge = 0;
        QColor edgeColor;
        bool allCorners = false;
    };
    // The tile options of a source id's query, if it has any.
    [[nodiscard]] static std::optional<Tile> tileOf(const QString &query);
    // image scaled and centre-cropped to fill size, then rounded and edged as tile says.
    [[nodiscard]] static QImage bakeTile(const QImage &image, QSize size, const Tile &tile);

private:
    const QString m_cacheDirectory;
    QPointer<QNetworkAccessManager> m_network;
};
