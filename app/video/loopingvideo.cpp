#include "app/video/loopingvideo.h"

#include "app/service/boundedbody.h"
#include "platform/logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

void LoopingVideo::DeleteLater::operator()(QMediaPlayer *player) const
{
    // The player may be the sender of the signal being handled right now, so all of this waits
    // for the event loop. Its source goes first: Qt 6.4's GStreamer player deleted with a decoder
    // still in its pipeline gets that decoder's pad-removed callback half destroyed and crashes.
    QMetaObject::invokeMethod(
        player,
        [player] {
        player->setSource(QUrl());
        delete player;
        },
        Qt::QueuedConnection);
}

LoopingVideo::LoopingVideo() = default;
LoopingVideo::LoopingVideo(LoopingVideo &&) noexcept = default;
LoopingVideo &LoopingVideo::operator=(LoopingVideo &&other) noexcept
{
    if (this != &other) {
        QObject::disconnect(failed);
        QObject::disconnect(looper);
        player = std::move(other.player);
        failed = std::exchange(other.failed, {});
        looper = std::exchange(other.looper, {});
    }
    return *this;
}

LoopingVideo::~LoopingVideo()
{
    QObject::disconnect(failed);
    QObject::disconnect(looper);
    if (player)
        player->stop();
}

namespace {

// Only network video: a URL from the service must not make the player read local files or
// other schemes.
[[nodiscard]] std::optional<QUrl> videoURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return std::nullopt;
    return url;
}

// A loop's URL in a log line: no query (a signed URL's signature) and no user part.
[[nodiscard]] QString logged(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

constexpr qint64 kLoopCacheBytes = 512LL * 1024 * 1024;
// A loop is held in memory whole; a larger answer is no loop (an endless body, a portal's page)
// and is given up on: a short loop of the sizes the service takes fits well below.
constexpr qint64 kLoopMemoryBytes = 48LL * 1024 * 1024;
// Fewer than this many bytes within one stall window (the first bytes included) ends the fetch:
// a storage host that accepts and never answers, stalls or drips makes way for the fallback.
constexpr qint64 kLoopPaceBytes = 16 * 1024;
std::atomic<int> g_stallMs{5000};

// The manager loops are fetched with: no account token ever, an HTTP disk cache of its own,
// so a loop seen before plays without the network. GUI thread only.
QNetworkAccessManager *loopNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                 + QStringLiteral("/loops"));
        cache->setMaximumCacheSize(kLoopCacheBytes);
        manager->setCache(cache);
    }
    return manager;
}

// The current item of a player: the loop's bytes, fetched whole and then played from memory.
// The player seeks within memory at every end without a pause, where a streamed WebM cannot
// seek at all. A fetch that the network or the host failed is handed to the player as a
// stream, so the player reports the failure (and the fallback can take over) itself. A fetch
// given up on here (too large, stalled, too many redirects) is not: the player would only stall
// or loop again; it goes to `gaveUp` instead.
class LoopItem : public QObject
{
public:
    explicit LoopItem(QMediaPlayer *player)
        : QObject(player)
        , m_player(player)
    {
    }

    bool playWhenReady = true;
    // Called once a fetch of `url()` was given up on.
    std::function<void()> gaveUp;

    [[nodiscard]] QUrl url() const { return m_url; }

    void load(const QUrl &url)
    {
        if (m_reply)
            m_reply->abort();
        m_url = url;
        QNetworkRequest request(url);
        const int stallMs = g_stallMs.load();
        BoundedBody::prepareMediaRequest(request);
        QNetworkReply *reply = loopNetwork()->get(request);
        reply->setParent(this);
        m_reply = reply;
        auto *body = new BoundedBody(reply, {kLoopMemoryBytes, stallMs, kLoopPaceBytes});
        connect(reply, &QNetworkReply::finished, this, [this, reply, body, url] {
            reply->deleteLater();
            if (m_reply != reply)
                return; // replaced by a newer load
            m_reply = nullptr;
            const QNetworkReply::NetworkError error = reply->error();
            if (body->tooLarge() || body->stalled() || error == QNetworkReply::TimeoutError
                || error == QNetworkReply::TooManyRedirectsError) {
                qCWarning(lcVideo).noquote() << "loop" << logged(url) << "given up:"
                                             << (body->tooLarge()      ? "over its size limit"
                                                     : body->stalled() ? "stalled"
                                                                       : "")
                                             << error;
                delete std::exchange(m_bytes, nullptr);
                if (gaveUp)
                    gaveUp();
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (error == QNetworkReply::NoError && status >= 200 && status < 300) {
                auto *bytes = new QBuffer(this);
                bytes->setData(body->takeBody());
                bytes->open(QIODevice::ReadOnly);
                m_player->setSourceDevice(bytes, url);
                delete std::exchange(m_bytes, bytes);
            } else {
                m_player->setSource(url);
                delete std::exchange(m_bytes, nullptr);
            }
            if (playWhenReady)
                m_player->play();
        });
    }

private:
    QMediaPlayer *m_player;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    QBuffer *m_bytes = nullptr;
};

[[nodiscard]] LoopItem *itemOf(QMediaPlayer *player)
{
    for (QObject *child : player->children()) {
        if (auto *item = dynamic_cast<LoopItem *>(child))
            return item;
    }
    return nullptr;
}

} // namespace

void startLoopingVideo(const QString &videoUrl, const QString &fallback, LoopingVideo &video)
{
    const std::optional<QUrl> url = videoURL(videoUrl);
    if (!url) {
        if (!videoUrl.isEmpty())
            qCWarning(lcVideo) << "loop not played: not a network URL";
        return;
    }

    // No audio output is ever set: the player cannot make a sound.
    std::unique_ptr<QMediaPlayer, LoopingVideo::DeleteLater> player(new QMediaPlayer);
    QMediaPlayer *p = player.get();
    auto *item = new LoopItem(p);

    // At the end of the current source: back to the start and on. The connection is to this
    // player only, so the end of any other player's video restarts nothing.
    QObject::disconnect(video.looper);
    // It runs from the event loop, once the player has finished taking its end.
    video.looper = QObject::connect(
        p, &QMediaPlayer::mediaStatusChanged, p,
        [p](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        p->setPosition(0);
        p->play();
        },
        Qt::QueuedConnection);

    QObject::connect(p, &QMediaPlayer::errorOccurred, p,
                     [p](QMediaPlayer::Error error, const QString &why) {
        qCWarning(lcVideo).noquote() << "loop" << logged(p->source()) << "failed:" << error << why;
    });

    const std::optional<QUrl> fallbackUrl =
        !fallback.isEmpty() && fallback != videoUrl ? videoURL(fallback) : std::nullopt;
    if (fallbackUrl) {
        QObject::disconnect(video.failed);
        // Armed on the first source only: once it has been replaced, a failure of the fallback
        // changes nothing. The swap runs from the event loop, outside the player's own
        // error delivery.
        const QUrl &first = *url;
        item->gaveUp = [item, first, fallback = *fallbackUrl] {
            if (item->url() == first)
                item->load(fallback);
        };
        video.failed =
            QObject::connect(p, &QMediaPlayer::errorOccurred, p,
                             [p, item, first, fallback = *fallbackUrl](QMediaPlayer::Error error) {
            if (error == QMediaPlayer::NoError || p->source() != first)
                return;
            QMetaObject::invokeMethod(
                p,
                [p, item, first, fallback] {
                if (p->source() != first)
                    return;
                p->setSource(QUrl());
                item->load(fallback);
                },
                Qt::QueuedConnection);
            });
    }

    video.player = std::move(player);
    item->load(*url);
}

void setLoopStallTimeout(int ms)
{
    g_stallMs = ms;
}

void stopLoopingVideo(LoopingVideo &video)
{
    if (video.player) {
        if (LoopItem *item = itemOf(video.player.get()))
            item->playWhenReady = false;
        video.player->pause();
    }
    if (video.looper) {
        QObject::disconnect(video.looper);
        video.looper = {};
    }
}
