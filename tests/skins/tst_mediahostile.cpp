// Posters and loops against a hostile loopback host: an endless or oversized body, a host that
// accepts and never answers, one that drips, a redirect loop. Each request ends within its
// limits, the process's peak memory stays within a few tens of MB of the limit, stalled
// posters give their connections back so the other tiles still load, and a loop falls back to
// its other source once.
#include "app/skins/posternetwork.h"
#include "app/video/loopingvideo.h"
#include "tests/support/hostileserver.h"

#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Mode = HostileServer::Mode;

namespace {

const QString kMedia = QStringLiteral(LUMAVESPER_BIN_DIR "/../share/lumavesper-devservice/media/");

QByteArray mediaFile(const QString &name)
{
    QFile file(kMedia + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HostileServer::Route route(Mode mode, QByteArray body = {}, QByteArray type = "image/jpeg")
{
    return HostileServer::route(mode, std::move(body), std::move(type));
}

// One poster request through the provider; the response once it finished.
struct PosterFetch {
    std::unique_ptr<QQuickImageResponse> response;
    bool finished = false;
    PosterFetch(PosterImageProvider &provider, const QString &url)
    {
        const QString id = PosterImageProvider::sourceFor(url).path().mid(1);
        response.reset(provider.requestImageResponse(id, QSize(320, 180)));
        QObject::connect(response.get(), &QQuickImageResponse::finished, response.get(),
                         [this] { finished = true; });
    }
    [[nodiscard]] bool hasImage() const
    {
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        return factory && !factory->image().isNull();
    }
};

constexpr qint64 kPosterMargin = 40LL * 1024 * 1024;
// A loop is held whole up to 48 MB (above that it is given up on), beside the player itself.
constexpr qint64 kLoopMargin = 80LL * 1024 * 1024;

} // namespace

class TestMediaHostile : public QObject
{
    Q_OBJECT

    HostileServer m_server;
    QTemporaryDir m_cache;
    std::unique_ptr<PosterImageProvider> m_provider;

    [[nodiscard]] QString url(const QByteArray &path) const
    {
        return m_server.origin() + QString::fromLatin1(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!m_server.origin().isEmpty());
        QVERIFY(!mediaFile(u"neon-tide.jpg"_qs).isEmpty());
        PosterImageProvider::setStallTimeout(300);
        setLoopStallTimeout(300);
        m_provider = std::make_unique<PosterImageProvider>(m_cache.path());
    }

    void posterFailsWithinItsLimits_data() { HostileServer::addFailingModes(); }
    void posterFailsWithinItsLimits()
    {
        QFETCH(int, mode);
        const QByteArray path = "/poster-" + QByteArray::number(mode) + ".jpg";
        m_server.setRoute(path, route(Mode(mode), "\xff\xd8\xff"));
        const bool canWatch = ProcessMemory::resetPeak();
        const qint64 start = ProcessMemory::current();
        PosterFetch fetch(*m_provider, url(path));
        QTRY_VERIFY_WITH_TIMEOUT(fetch.finished, 30000);
        QVERIFY(!fetch.hasImage());
        QVERIFY(!fetch.response->errorString().isEmpty());
        qInfo("peak memory grew by %lld KiB", (ProcessMemory::peak() - start) / 1024);
        if (canWatch)
            QVERIFY2(ProcessMemory::peak() - start < kPosterMargin,
                     qPrintable(QString::number(ProcessMemory::peak() - start)));
        // The first request and at most three redirects.
        QVERIFY2(m_server.requests(path) <= 4,
                 qPrintable(QString::number(m_server.requests(path))));
    }

    // More stalled posters than connections to their host: the others of that host still load.
    void stalledPostersLeaveTheGridLoading()
    {
        m_server.setRoute("/good.jpg", route(Mode::Answer, mediaFile(u"neon-tide.jpg"_qs)));
        std::vector<std::unique_ptr<PosterFetch>> stalled;
        for (int i = 0; i < 10; ++i) {
            const QByteArray path = "/stalled-" + QByteArray::number(i) + ".jpg";
            m_server.setRoute(path, route(Mode::Stall));
            stalled.push_back(std::make_unique<PosterFetch>(*m_provider, url(path)));
        }
        std::vector<std::unique_ptr<PosterFetch>> good;
        good.reserve(4);
        for (int i = 0; i < 4; ++i)
            good.push_back(std::make_unique<PosterFetch>(
                *m_provider, url("/good.jpg") + u"?n="_qs + QString::number(i)));
        for (const auto &fetch : good) {
            QTRY_VERIFY_WITH_TIMEOUT(fetch->finished, 30000);
            QVERIFY(fetch->hasImage());
        }
        for (const auto &fetch : stalled) {
            QTRY_VERIFY_WITH_TIMEOUT(fetch->finished, 30000);
            QVERIFY(!fetch->hasImage());
        }
    }

    // The first source fails in any of these ways: the loop falls back to the other source once.
    void loopFallsBack_data() { HostileServer::addFailingModes(); }
    void loopFallsBack()
    {
        QFETCH(int, mode);
        const QByteArray path = "/loop-" + QByteArray::number(mode) + ".webm";
        m_server.setRoute(path, route(Mode(mode), "\x1a\x45\xdf\xa3", "video/webm"));
        m_server.setRoute("/fallback.webm",
                          route(Mode::Answer, mediaFile(u"midnight-koi.webm"_qs), "video/webm"));
        const int fallbacksBefore = m_server.requests("/fallback.webm");
        const bool canWatch = ProcessMemory::resetPeak();
        const qint64 start = ProcessMemory::current();
        LoopingVideo video;
        startLoopingVideo(url(path), url("/fallback.webm") + u"?m="_qs + QString::number(mode),
                          video);
        QVERIFY(video.player);
        QTRY_COMPARE_WITH_TIMEOUT(video.player->source().path(), u"/fallback.webm"_qs, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(video.player->mediaStatus() == QMediaPlayer::LoadedMedia
                                     || video.player->mediaStatus() == QMediaPlayer::BufferedMedia
                                     || video.player->mediaStatus() == QMediaPlayer::BufferingMedia,
                                 30000);
        QCOMPARE(m_server.requests("/fallback.webm") - fallbacksBefore, 1);
        QVERIFY2(m_server.requests(path) <= 4,
                 qPrintable(QString::number(m_server.requests(path))));
        qInfo("peak memory grew by %lld KiB", (ProcessMemory::peak() - start) / 1024);
        if (canWatch)
            QVERIFY2(ProcessMemory::peak() - start < kLoopMargin,
                     qPrintable(QString::number(ProcessMemory::peak() - start)));
    }

    // Both sources stall: after the one fallback nothing more is asked.
    void failedFallbackEndsIt()
    {
        m_server.setRoute("/stall-a.webm", route(Mode::Stall));
        m_server.setRoute("/stall-b.webm", route(Mode::Stall));
        LoopingVideo video;
        startLoopingVideo(url("/stall-a.webm"), url("/stall-b.webm"), video);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("/stall-b.webm"), 1, 30000);
        // Ten stall windows: enough for a retry to show if there were one.
        QTest::qWait(3000);
        QCOMPARE(m_server.requests("/stall-a.webm"), 1);
        QCOMPARE(m_server.requests("/stall-b.webm"), 1);
        QVERIFY(video.player->source().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestMediaHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediahostile.moc"
