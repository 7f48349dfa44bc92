// The looping video against the local service's VP8/WebM loops: the loop, stop, and the
// one-time fallback from the storage bucket host to the media origin. The bucket host is made
// a *.localhost name, which resolves to loopback without any lookup, where nothing listens on
// the https port: a first load that fails for real, and nothing leaves this machine.
#include "app/skins/mediaurl.h"
#include "app/video/loopingvideo.h"
#include "tests/support/localservice.h"

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Exactly 32 lowercase hex digits, the form the bucket host pattern accepts. The tests make near
// misses from it by cutting a digit, adding one or changing the case.
const QString kHex32 = QStringLiteral("0123456789abcdef0123456789abcdef");
// A 2-second 1280x720 loop.
const QString kLoop = QStringLiteral("midnight-koi.webm");

// Counts the frames a player hands to its sink.
struct FrameCounter {
    QVideoSink sink;
    int frames = 0;
    explicit FrameCounter(QMediaPlayer *player)
    {
        // The sink is its own context object, so the connection ends with it. The lambda holds
        // this, so a counter must stay where it was made.
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                         [this](const QVideoFrame &frame) {
            // A sink can also report an invalid frame, which carries no picture and must not count
            // as playback.
            if (frame.isValid())
                ++frames;
        });
        player->setVideoSink(&sink);
    }
};

// Lets queued work (the fallback swap) run.
void drainEvents()
{
    // Several rounds are needed because a handled event may queue another one. With at most 20 ms
    // each, the whole takes about 100 ms at the longest.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

class TestVideoLoop : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> m_service;
    // Ends in a slash, so a file name can be appended directly to form the loop's URL.
    QString m_media;

    // Only an exact path counts, so a request with a query is left out. The service's list runs on
    // across the tests, so a test that reuses a loop has to compare with an earlier count.
    [[nodiscard]] int mediaRequestsFor(const QString &name) const
    {
        int n = 0;
        for (const auto &r : m_service->mediaRequests())
            n += r.target == u"/media/"_qs + name;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->isRunning());
        m_media = m_service->origin() + u"/media/"_qs;
        // Before anything reads the settings.
        qputenv("LUMAVESPER_STORAGE_DOMAIN", "localhost");
        // Both variables must be set before the first look at the media settings. The check that
        // follows proves that the origin was taken over.
        qputenv("LUMAVESPER_MEDIA_ORIGIN", m_media.toUtf8());
        QCOMPARE(mediaOrigin(), m_media);
    }

    // An empty "expected" means that the URL must come back unchanged.
    void fallbackURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString origin = QStringLiteral("https://media.test/");
        const QString bucket = u"https://pub-"_qs + kHex32 + u".bucket.test/"_qs;
        // Only the scheme and host are exchanged for the media origin, while the path
        // "loops/a.webm" and the query "v=2" stay as they are.
        QTest::newRow("bucket, path and query kept")
            << bucket + u"loops/a.webm?v=2"_qs << origin + u"loops/a.webm?v=2"_qs;
        QTest::newRow("31 digits")
            << u"https://pub-"_qs + kHex32.left(31) + u".bucket.test/a.webm"_qs << QString();
        QTest::newRow("33 digits")
            << u"https://pub-"_qs + kHex32 + u"0.bucket.test/a.webm"_qs << QString();
        QTest::newRow("uppercase digits")
            << u"https://pub-"_qs + kHex32.toUpper() + u".bucket.test/a.webm"_qs << QString();
        // The bucket address must stand at the very start of the URL. Here and in the next row it
        // only occurs further in.
        QTest::newRow("inside a query")
            << u"https://cdn.test/a.webm?src="_qs + bucket + u"a.webm"_qs << QString();
        QTest::newRow("after a prefix") << u"x"_qs + bucket + u"a.webm"_qs << QString();
        QTest::newRow("plain http")
            << u"http://pub-"_qs + kHex32 + u".bucket.test/a.webm"_qs << QString();
        // A slash has to follow the domain directly, or a longer host that merely begins with the
        // bucket's name would match as well.
        QTest::newRow("domain continues")
            << u"https://pub-"_qs + kHex32 + u".bucket.test.evil.test/a.webm"_qs << QString();
        // The dot in the domain must be matched literally. Read as a pattern's wildcard it would
        // accept the "x" in its place.
        QTest::newRow("another domain")
            << u"https://pub-"_qs + kHex32 + u".bucketxtest/a.webm"_qs << QString();
        // A port between host and slash breaks the match, even the default one for https.
        QTest::newRow("no slash after the host")
            << u"https://pub-"_qs + kHex32 + u".bucket.test:443/a.webm"_qs << QString();
    }
    void fallbackURL()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const QString fallback = mediaFallbackURL(url, storageURLPatternFor(u"bucket.test"_qs),
                                                  u"https://media.test/"_qs);
        // No fallback: the URL comes back as it was.
        QCOMPARE(fallback, expected.isEmpty() ? url : expected);
    }

    // An unusable URL must leave the state untouched: no player is made, and neither observer is
    // set.
    void invalidURLDoesNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("not a URL") << u"not a url"_qs;
        QTest::newRow("relative") << u"/media/a.webm"_qs;
        QTest::newRow("no host") << u"https://"_qs;
        QTest::newRow("local file") << u"file:///tmp/a.webm"_qs;
    }
    void invalidURLDoesNothing()
    {
        QFETCH(QString, url);
        LoopingVideo video;
        startLoopingVideo(url, mediaFallbackURL(url), video);
        QVERIFY(!video.player);
        QVERIFY(!video.looper);
        QVERIFY(!video.failed);
    }

    void loopRestartsAtItsEnd()
    {
        LoopingVideo video;
        // This URL is not on the bucket host, so mediaFallbackURL() returns it unchanged and no
        // failure observer is needed.
        startLoopingVideo(m_media + kLoop, mediaFallbackURL(m_media + kLoop), video);
        QVERIFY(video.player);
        QVERIFY(video.looper);
        QVERIFY(!video.failed); // not on the bucket host: nothing to fall back to
        QMediaPlayer *player = video.player.get();
        // A player without an audio output makes no sound. The same is checked again at the end,
        // after the loop has restarted.
        QCOMPARE(player->audioOutput(), nullptr);
        FrameCounter counter(player);

        // Attached before the first end of the media, so that endCount() below sees every end from
        // the first one on.
        QSignalSpy ends(player, &QMediaPlayer::mediaStatusChanged);
        qint64 lowestAfterEnd = -1;
        qint64 highestAfterLow = -1;
        bool ended = false;
        // The flag stays set once the end was reached. The looper restarts the player right away,
        // so polling the status itself could miss the short EndOfMedia.
        connect(player, &QMediaPlayer::mediaStatusChanged, this,
                [&](QMediaPlayer::MediaStatus s) { ended |= s == QMediaPlayer::EndOfMedia; });
        // Positions count only after the first end. With 1990, 0, 40, 80 the lowest goes from 1990
        // to 0 and the highest after it to 80, which shows both the jump back and the playing on.
        connect(player, &QMediaPlayer::positionChanged, this, [&](qint64 position) {
            if (!ended)
                return;
            if (lowestAfterEnd < 0 || position < lowestAfterEnd)
                lowestAfterEnd = position;
            else if (position > highestAfterLow)
                highestAfterLow = position;
        });

        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        const int framesAtEnd = counter.frames;
        // Back at the start, playing on, new frames drawn.
        QTRY_VERIFY_WITH_TIMEOUT(lowestAfterEnd >= 0 && lowestAfterEnd < 1000
                                     && highestAfterLow > lowestAfterEnd,
                                 20000);
        // More than ten new frames are asked for, so a frame or two still under way at the end
        // can't pass for a restart.
        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > framesAtEnd + 10, 20000);
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        // And again at the next end.
        const auto endCount = [&] {
            return std::count_if(ends.cbegin(), ends.cend(), [](const QList<QVariant> &args) {
                return args.at(0).value<QMediaPlayer::MediaStatus>() == QMediaPlayer::EndOfMedia;
            });
        };
        // The first end is included in the count, so two means that the restarted loop ran through
        // once more.
        QTRY_VERIFY_WITH_TIMEOUT(endCount() >= 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 20000);
        QCOMPARE(player->audioOutput(), nullptr);
    }

    void stopPausesAndRemovesTheLoop()
    {
        LoopingVideo video;
        startLoopingVideo(m_media + kLoop, mediaFallbackURL(m_media + kLoop), video);
        // The plain pointer stays good after the stop, because stopLoopingVideo() drops the looper
        // but leaves the player in place.
        QMediaPlayer *player = video.player.get();
        FrameCounter counter(player);
        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > 0, 20000);

        stopLoopingVideo(video);
        QVERIFY(!video.looper);
        QVERIFY(video.player); // kept until the state goes away
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PausedState, 5000);

        // Played on by hand, it now stops at its end.
        bool ended = false;
        connect(player, &QMediaPlayer::mediaStatusChanged, this,
                [&](QMediaPlayer::MediaStatus s) { ended |= s == QMediaPlayer::EndOfMedia; });
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        // Gives a leftover loop observer a second to restart the player before the state is read.
        QTest::qWait(1000);
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(player->mediaStatus(), QMediaPlayer::EndOfMedia);
    }

    // Two players of the same loop run at once, each with its own looper. An observer that reacted
    // to any player's end would set the paused one going again.
    void anotherPlayersEndRestartsNothing()
    {
        LoopingVideo a;
        LoopingVideo b;
        startLoopingVideo(m_media + kLoop, mediaFallbackURL(m_media + kLoop), a);
        startLoopingVideo(m_media + kLoop, mediaFallbackURL(m_media + kLoop), b);
        FrameCounter countA(a.player.get());
        FrameCounter countB(b.player.get());
        QTRY_VERIFY_WITH_TIMEOUT(countA.frames > 0 && countB.frames > 0, 20000);
        // a keeps its loop observer but is held by hand; b plays through its end.
        a.player->pause();
        QTRY_COMPARE_WITH_TIMEOUT(a.player->playbackState(), QMediaPlayer::PausedState, 5000);
        // The looper must still be there, or the pause would hold for the wrong reason and the
        // test would prove nothing.
        QVERIFY(a.looper);
        bool bEnded = false;
        connect(b.player.get(), &QMediaPlayer::mediaStatusChanged, this,
                [&](QMediaPlayer::MediaStatus s) { bEnded |= s == QMediaPlayer::EndOfMedia; });
        QTRY_VERIFY_WITH_TIMEOUT(bEnded, 20000);
        // b's own looper has to work at the same end that a must ignore.
        QTRY_COMPARE_WITH_TIMEOUT(b.player->playbackState(), QMediaPlayer::PlayingState, 20000);
        QCOMPARE(a.player->playbackState(), QMediaPlayer::PausedState);
    }

    void bucketURLFallsBackToTheMediaOrigin()
    {
        // A loop no other test fetches, so it is not in the loop cache yet.
        const QString name = QStringLiteral("plasma-ledger.webm");
        const QString bucketUrl = u"https://pub-"_qs + kHex32 + u".localhost/"_qs + name;
        LoopingVideo video;
        startLoopingVideo(bucketUrl, mediaFallbackURL(bucketUrl), video);
        QVERIFY(video.player);
        // The failure observer is set, because the bucket URL and its fallback differ.
        QVERIFY(video.failed);
        QMediaPlayer *player = video.player.get();
        // The load fails asynchronously, so a spy attached right after the start still catches the
        // bucket's error.
        QSignalSpy errors(player, &QMediaPlayer::errorOccurred);
        FrameCounter counter(player);

        // The fallback keeps the same player and only changes its source to the media origin with
        // the same file name.
        QTRY_COMPARE_WITH_TIMEOUT(player->source(), QUrl(m_media + name), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 20000);
        QVERIFY(!errors.isEmpty()); // the bucket's
        // One request in all: the bucket host's load never reaches the local service, and the
        // fallback is fetched just once.
        QCOMPARE(mediaRequestsFor(name), 1);
        QCOMPARE(player->audioOutput(), nullptr);
    }

    void failedFallbackIsNotRetried()
    {
        const QString missing = QStringLiteral("no-such-loop.webm");
        const QString bucketUrl = u"https://pub-"_qs + kHex32 + u".localhost/"_qs + missing;
        LoopingVideo video;
        startLoopingVideo(bucketUrl, mediaFallbackURL(bucketUrl), video);
        QMediaPlayer *player = video.player.get();
        // The bucket fails, then the fallback is fetched and fails too (404).
        QList<QUrl> failedSources;
        // Notes the source at the moment of each error, which tells the bucket's failure apart
        // from the fallback's.
        connect(player, &QMediaPlayer::errorOccurred, this,
                [&] { failedSources.append(player->source()); });
        QTRY_VERIFY_WITH_TIMEOUT(failedSources.contains(QUrl(m_media + missing)), 20000);
        // Nothing more happens.
        QTest::qWait(1000);
        drainEvents();
        // The count is compared with itself a second later instead of with 1, so the test doesn't
        // depend on how many requests the player makes for a single load.
        const int fallbackRequests = mediaRequestsFor(missing);
        QVERIFY(fallbackRequests > 0);
        QTest::qWait(1000);
        drainEvents();
        QCOMPARE(player->source(), QUrl(m_media + missing));
        QCOMPARE(mediaRequestsFor(missing), fallbackRequests);
    }

    void otherURLsHaveNoFallback_data()
    {
        QTest::addColumn<QString>("url");
        // Begins with a dot, so that it completes the host name when it is put after the digits.
        const QString path = u".localhost/"_qs + kLoop;
        QTest::newRow("31 digits") << u"https://pub-"_qs + kHex32.left(31) + path;
        QTest::newRow("33 digits") << u"https://pub-"_qs + kHex32 + u"0"_qs + path;
        QTest::newRow("uppercase digits") << u"https://pub-"_qs + kHex32.toUpper() + path;
        // Port 1 on loopback: nothing listens there either.
        QTest::newRow("inside a query")
            << u"http://127.0.0.1:1/"_qs + kLoop + u"?src=https://pub-"_qs + kHex32 + path;
    }
    void otherURLsHaveNoFallback()
    {
        QFETCH(QString, url);
        // Earlier tests fetch this same loop, so only a rise above the present count would show a
        // fallback.
        const int before = mediaRequestsFor(kLoop);
        LoopingVideo video;
        startLoopingVideo(url, mediaFallbackURL(url), video);
        QVERIFY(video.player);
        // The URL misses the pattern, so its fallback is the URL itself and no failure observer is
        // set, although the load is going to fail.
        QVERIFY(!video.failed);
        QMediaPlayer *player = video.player.get();
        QSignalSpy errors(player, &QMediaPlayer::errorOccurred);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 20000);
        // A wrongly queued source change would run here, before the source is compared.
        drainEvents();
        QCOMPARE(player->source(), QUrl(url));
        QCOMPARE(mediaRequestsFor(kLoop), before);
    }
};

// The application object has to exist before the tests make players and sinks, and it outlives the
// test object, which is destroyed first. The exit code comes from qExec() and is nonzero when a
// test fails.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestVideoLoop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videoloop.moc"
