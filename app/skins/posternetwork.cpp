#include "app/skins/posternetwork.h"

#include "app/service/boundedbody.h"
#include "app/skins/bundle.h"
#include "platform/logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

constexpr qint64 kCacheBytes = 64 * 1024 * 1024;
// A poster is a tile-sized picture; a few are in flight at once.
constexpr qint64 kPosterBytes = 8 * 1024 * 1024;
// The most a decoded poster may take, in megabytes (a 4K picture takes 32).
constexpr int kDecodeMegabytes = 64;
// Fewer than this many bytes within one stall window ends a poster's request, so a host that
// stalls gives its connections back to the other tiles.
constexpr qint64 kPosterPaceBytes = 4 * 1024;
std::atomic<int> g_stallMs{5000};

[[nodiscard]] QUrl remoteUrl(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https" && url.scheme() != u"http"))
        return {};
    return url;
}

// The file of one of the extension bundle's own posters, or empty for any other text: only a
// file URL that resolves (links followed) to a file directly in the bundle's poster folder.
[[nodiscard]] QString bundledPoster(const QString &text)
{
    // Tolerant: the id reaches us with its spaces decoded; the path is checked below.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QUrl resources = extensionResourcesURL();
    if (resources.isEmpty())
        return {};
    const QString folder =
        QFileInfo(resources.toLocalFile() + QStringLiteral("/posters")).canonicalFilePath();
    QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || QFileInfo(file).absolutePath() != folder)
        return {};
    return file;
}

// Decodes a poster no larger than asked (a width, a height or both), never enlarged; a tile's
// poster is baked as its options say.
[[nodiscard]] std::pair<QImage, QString>
decodePoster(const QByteArray &bytes, QSize requestedSize,
             const std::optional<PosterImageProvider::Tile> &tile)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeMegabytes);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        double factor = 0;
        if (requestedSize.width() > 0)
            factor = std::max(factor, double(requestedSize.width()) / full.width());
        // A tile's poster is decoded to the tile's width, as tiles have always shown it, and
        // scaled from there to fill the tile's height.
        if (requestedSize.height() > 0 && !tile)
            factor = std::max(factor, double(requestedSize.height()) / full.height());
        if (factor > 0 && factor < 1)
            reader.setScaledSize((QSizeF(full) * factor).toSize().expandedTo({1, 1}));
    }
    QImage image = reader.read();
    if (tile && !image.isNull())
        image = PosterImageProvider::bakeTile(image, requestedSize, *tile);
    QString error = image.isNull() ? reader.errorString() : QString();
    if (image.isNull())
        qCWarning(lcPosters).noquote() << "poster not decoded:" << error;
    return {std::move(image), std::move(error)};
}

class PosterResponse;

// Shared between the response (on the image loader's thread) and the fetch (on the GUI
// thread): the response may be gone before the fetch ends.
struct Pending {
    QMutex mutex;
    PosterResponse *response = nullptr;
};

class PosterResponse : public QQuickImageResponse
{
public:
    explicit PosterResponse(std::shared_ptr<Pending> pending)
        : m_pending(std::move(pending))
    {
        m_pending->response = this;
    }
    ~PosterResponse() override
    {
        QMutexLocker lock(&m_pending->mutex);
        m_pending->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        QMutexLocker lock(&m_pending->mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override
    {
        QMutexLocker lock(&m_pending->mutex);
        return m_error;
    }

    // Under the pending mutex.
    void finish(QImage image, QString error)
    {
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT finished();
    }

private:
    std::shared_ptr<Pending> m_pending;
    QImage m_image;
    QString m_error;
};

void deliver(const std::shared_ptr<Pending> &pending, QImage image, QString error)
{
    QMutexLocker lock(&pending->mutex);
    if (pending->response)
        pending->response->finish(std::move(image), std::move(error));
}

} // namespace

PosterImageProvider::PosterImageProvider(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    m_network = new QNetworkAccessManager(QCoreApplication::instance());
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(kCacheBytes);
    m_network->setCache(cache);
}

PosterImageProvider::~PosterImageProvider()
{
    if (m_network)
        m_network->deleteLater();
}

QString PosterImageProvider::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/posters");
}

void PosterImageProvider::setStallTimeout(int ms)
{
    g_stallMs = ms;
}

QUrl PosterImageProvider::sourceFor(const QString &posterUrl)
{
    const QUrl url = remoteUrl(posterUrl);
    if (url.isEmpty())
        return {};
    return QUrl(QStringLiteral("image://poster/")
                + QString::fromLatin1(QUrl::toPercentEncoding(url.toString(QUrl::FullyEncoded))));
}

std::optional<PosterImageProvider::Tile> PosterImageProvider::tileOf(const QString &query)
{
    if (!query.startsWith(u"tile="))
        return std::nullopt;
    const QStringList parts = query.mid(5).split(u',');
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    bool radiusOk = false, edgeOk = false;
    Tile tile;
    tile.radius = parts[0].toDouble(&radiusOk);
    tile.edge = parts[1].toDouble(&edgeOk);
    tile.edgeColor = QColor(u'#' + parts[2]);
    if (parts.size() == 4) {
        if (parts[3] != u"all")
            return std::nullopt;
        tile.allCorners = true;
    }
    if (!radiusOk || !edgeOk || tile.radius < 0 || tile.edge < 0 || tile.radius > 1024
        || tile.edge > 64 || !tile.edgeColor.isValid() || parts[2].size() != 6)
        return std::nullopt;
    return tile;
}

QImage PosterImageProvider::bakeTile(const QImage &image, QSize size, const Tile &tile)
{
    if (image.isNull() || size.isEmpty())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Filled as a crop to fill: scaled to cover the tile, centred, the overflow cut.
    const qreal scale =
        std::max(qreal(size.width()) / image.width(), qreal(size.height()) / image.height());
    const QSizeF shown = QSizeF(image.size()) * scale;
    const QRectF target((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    // Rounded at the top only, unless all corners are asked for: the shape's lower corners then
    // lie below the picture.
    const qreal r = tile.radius;
    const qreal below = tile.allCorners ? 0 : r;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, size.width(), size.height() + below), r, r);
    QBrush brush(image);
    brush.setTransform(QTransform::fromScale(scale, scale)
                       * QTransform::fromTranslate(target.x(), target.y()));
    painter.fillPath(shape, brush);
    if (tile.edge > 0) {
        // Inside the shape's edge, as a 1-point border of the tile's own rounded rectangle.
        const qreal e = tile.edge;
        QPainterPath edge;
        edge.addRoundedRect(QRectF(e / 2, e / 2, size.width() - e,
                                   size.height() + below - (tile.allCorners ? e : 0)),
                            r - e / 2, r - e / 2);
        painter.strokePath(edge, QPen(tile.edgeColor, e));
    }
    return out;
}

QQuickImageResponse *PosterImageProvider::requestImageResponse(const QString &id,
                                                               const QSize &requestedSize)
{
    auto pending = std::make_shared<Pending>();
    auto *response = new PosterResponse(pending);
    // The poster's own URL is percent-encoded whole, but an id may reach us with its "%3F"
    // decoded, so only a last "?" followed by tile options starts them; any other "?" belongs
    // to the poster's own URL.
    qsizetype options = id.lastIndexOf(u'?');
    if (options >= 0 && !id.mid(options + 1).startsWith(u"tile="))
        options = -1;
    const std::optional<Tile> tile = options < 0 ? std::nullopt : tileOf(id.mid(options + 1));
    if (options >= 0 && (!tile || requestedSize.width() <= 0 || requestedSize.height() <= 0)) {
        qCWarning(lcPosters) << "poster refused: not a poster tile";
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending] { deliver(pending, {}, QStringLiteral("not a poster tile")); },
            Qt::QueuedConnection);
        return response;
    }
    const QString text =
        QUrl::fromPercentEncoding(id.left(options < 0 ? id.size() : options).toLatin1());
    if (const QString file = bundledPoster(text); !file.isEmpty()) {
        // Read afresh from the bundle each time, off the GUI thread; no network, no disk cache.
        QThreadPool::globalInstance()->start([file, requestedSize, tile, pending] {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly) || in.size() > kPosterBytes) {
                qCWarning(lcPosters).noquote() << "bundled poster" << file << "not readable";
                deliver(pending, {}, QStringLiteral("poster not readable"));
                return;
            }
            auto [image, error] = decodePoster(in.readAll(), requestedSize, tile);
            deliver(pending, std::move(image), std::move(error));
        });
        return response;
    }
    const QUrl url = remoteUrl(text);
    QPointer<QNetworkAccessManager> network = m_network;
    if (url.isEmpty() || !network) {
        qCWarning(lcPosters) << "poster refused: not a poster URL";
        // Answered from the event loop: the loader listens only once this returns.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending] { deliver(pending, {}, QStringLiteral("not a poster URL")); },
            Qt::QueuedConnection);
        return response;
    }
    // Called on the image loader's thread; the manager lives on the GUI thread.
    QMetaObject::invokeMethod(network, [network, url, requestedSize, tile, pending] {
        QNetworkRequest request(url);
        const int stallMs = g_stallMs.load();
        BoundedBody::prepareMediaRequest(request);
        QNetworkReply *reply = network->get(request);
        auto *body = new BoundedBody(reply, {kPosterBytes, stallMs, kPosterPaceBytes});
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [reply, body, requestedSize, tile, pending] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError || body->tooLarge()) {
                qCWarning(lcPosters).noquote()
                    << "poster" << reply->url().path() << "failed:"
                    << (body->tooLarge()
                            ? "over its size limit"
                            : QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(
                                reply->error()));
                deliver(pending, {}, reply->errorString());
                return;
            }
            QByteArray bytes = body->takeBody();
            QThreadPool::globalInstance()->start(
                [bytes = std::move(bytes), requestedSize, tile, pending] {
                auto [image, error] = decodePoster(bytes, requestedSize, tile);
                deliver(pending, std::move(image), std::move(error));
            });
        });
    });
    return response;
}
