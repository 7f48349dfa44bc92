#include "app/skins/posternetwork.h"

#include "app/service/boundedbody.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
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
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https" && url.scheme() != u"http"))
        return {};
    return url;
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

QQuickImageResponse *PosterImageProvider::requestImageResponse(const QString &id,
                                                               const QSize &requestedSize)
{
    auto pending = std::make_shared<Pending>();
    auto *response = new PosterResponse(pending);
    const QUrl url = remoteUrl(QUrl::fromPercentEncoding(id.toLatin1()));
    QPointer<QNetworkAccessManager> network = m_network;
    if (url.isEmpty() || !network) {
        // Answered from the event loop: the loader listens only once this returns.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending] { deliver(pending, {}, QStringLiteral("not a poster URL")); },
            Qt::QueuedConnection);
        return response;
    }
    // Called on the image loader's thread; the manager lives on the GUI thread.
    QMetaObject::invokeMethod(network, [network, url, requestedSize, pending] {
        QNetworkRequest request(url);
        const int stallMs = g_stallMs.load();
        BoundedBody::prepareMediaRequest(request);
        QNetworkReply *reply = network->get(request);
        auto *body = new BoundedBody(reply, {kPosterBytes, stallMs, kPosterPaceBytes});
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, requestedSize, pending] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError || body->tooLarge()) {
                deliver(pending, {}, reply->errorString());
                return;
            }
            QByteArray bytes = body->takeBody();
            QThreadPool::globalInstance()->start([bytes = std::move(bytes), requestedSize, pending] {
                QBuffer buffer;
                buffer.setData(bytes);
                QImageReader reader(&buffer);
                reader.setAllocationLimit(kDecodeMegabytes);
                // Decoded no larger than asked (a width, a height or both), never enlarged.
                const QSize full = reader.size();
                if (full.isValid() && !full.isEmpty()) {
                    double factor = 0;
                    if (requestedSize.width() > 0)
                        factor = std::max(factor, double(requestedSize.width()) / full.width());
                    if (requestedSize.height() > 0)
                        factor = std::max(factor, double(requestedSize.height()) / full.height());
                    if (factor > 0 && factor < 1)
                        reader.setScaledSize((QSizeF(full) * factor).toSize().expandedTo({1, 1}));
                }
                QImage image = reader.read();
                deliver(pending, image, image.isNull() ? reader.errorString() : QString());
            });
        });
    });
    return response;
}
