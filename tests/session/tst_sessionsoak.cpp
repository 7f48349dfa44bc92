/*
 * Gives each host process its complete input up front, then makes app writes one after another
 * until the hosts have exited and at least forty rounds are done. After each write it polls the
 * raw record and files the write as landed, reported or lost, using the count of recordWriteFailed
 * signals to notice failures. Because one write is settled before the next begins, a new failure
 * can be matched to the write being waited for. The tallies, the hosts' replies and the final seen
 * time are checked at the end.
 */
#include "app/service/api.h"
#include "app/session/session.h"
#include "platform/keychain/keychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessiontestsupport.h"
#include "tests/support/localservice.h"
#include "tests/support/settle.h"
#include "tests/session/sessionwait.h"

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <QCoro/QCoroTask>

namespace {

constexpr int hosts = 8;
constexpr int syncsPerHost = 250;

// Builds one native messaging frame: a four-byte length in the machine's byte order, then the
// payload. Five bytes of payload give nine bytes, the first four holding 5.
QByteArray framed(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + payload;
}

// Steps from frame to frame and counts those of type sync; other frames are passed over. Two
// replies of 10 bytes make 28 bytes of output, so the position goes 0, 14, 28 and the loop ends.
int replyCount(const QByteArray &output)
{
    int count = 0;
    qsizetype at = 0;
    while (at + 4 <= output.size()) {
        quint32 length = 0;
        std::memcpy(&length, output.constData() + at, sizeof length);
        // A reply cut off at the end of the output is not counted, so it shows up as a missing
        // answer.
        if (at + 4 + qsizetype(length) > output.size())
            break;
        if (QJsonDocument::fromJson(output.mid(at + 4, length)).object().value(u"type").toString()
            == QLatin1String("sync"))
            ++count;
        at += 4 + length;
    }
    return count;
}

} // namespace

// Eight hosts merge 250 syncs each, as fast as they can, while the app signs in, picks skins and
// signs out through Session on the real Secret Service. Every app write must end up in the
// record or be reported failed, every read of the record must be valid JSON, and every host
// must answer every sync and exit.
class TestSessionSoak : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LocalService> m_service;
    // Reads the store directly, past Session and SharedState's loading, so the checks see the
    // stored bytes themselves.
    SecretServiceKeychain m_store;
    int m_reads = 0;
    int m_invalidReads = 0;

    // The stored record, read raw; counts reads that are not a JSON object.
    QJsonObject readRecord()
    {
        QByteArray data;
        ++m_reads;
        // initTestCase() has stored a record, so the item should be found at every read; a moment
        // without it counts as invalid too.
        if (m_store.copyMatching(SharedState::baseQuery(), &data) != KeychainStatus::Success) {
            ++m_invalidReads;
            return {};
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        // Broken data still yields an empty object, which would pass the sign-out check, but the
        // count makes the run fail at the end.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            ++m_invalidReads;
        return document.object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The recorder is the only program on this path, so the page a pick opens goes to it and
        // not to a real browser. The hosts are started by their full path.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
        qunsetenv("LUMAVESPER_BROWSER");
        QVERIFY(SessionTestSupport::writeRecorder(m_dir.path() + QStringLiteral("/xdg-open"),
                                                  m_dir.path() + QStringLiteral("/opened")));
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        // Starts from an empty record, so that the first raw read already finds an item.
        QCOMPARE(SharedState::save(SharedState::Record()), KeychainStatus::Success);
    }

    void soak()
    {
        QElapsedTimer clock;
        clock.start();
        // The hosts: each gets all its syncs at once and works through them back to back. Their
        // account times are old, so they never outrank the app's account changes.
        const bool otherEnvironment = qEnvironmentVariable("LVTEST_HOST_ENVIRONMENT") == u"other";
        // If a check fails and the test returns early, destroying the processes kills hosts that
        // are still running.
        std::vector<std::unique_ptr<QProcess>> running;
        for (int h = 0; h < hosts; ++h) {
            QByteArray input;
            for (int i = 1; i <= syncsPerHost; ++i) {
                // The first argument fills every %1 and the second fills %2: sync 7 of host 3 has
                // seenAt and onChartAt 7 and the source id h3-7.
                input += framed(QStringLiteral("{\"type\":\"sync\",\"seenAt\":%1,\"onChartAt\":%1,"
                                               "\"accountAt\":1,\"account\":null,"
                                               "\"source\":{\"kind\":\"scene\",\"id\":\"h%2-%1\"}}")
                                    .arg(i)
                                    .arg(h)
                                    .toUtf8());
            }
            auto host = std::make_unique<QProcess>();
            // A browser may start its host with an environment other than the app's.
            if (otherEnvironment) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // Odd hosts lose the runtime directory and even ones get another cache directory,
                // so each half differs from the app in one variable.
                if (h % 2)
                    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
                else
                    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                                       m_dir.path() + QStringLiteral("/other-cache"));
                host->setProcessEnvironment(environment);
            }
            host->start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                        {QStringLiteral("chrome-extension://soak/")});
            QVERIFY(host->waitForStarted());
            host->write(input);
            // The channel closes once the input is written out; the host then meets the end of its
            // input after the last sync and can exit.
            host->closeWriteChannel();
            running.push_back(std::move(host));
        }
        const auto hostsDone = [&] {
            for (const auto &host : running) {
                if (host->state() != QProcess::NotRunning)
                    return false;
            }
            return true;
        };

        // Created after the hosts have started, so that even its first load can meet their writes.
        Session session;

        LVTest::wait(session.loaded());
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        int attempted = 0;
        int landed = 0;
        int reported = 0;
        int lost = 0;
        // Waits until the record shows the write, or its failure was reported.
        const auto settleWrite =
            [&](const std::function<bool(const QJsonObject &)> &shows, bool failedNow) {
            // Each call adds one to attempted and one to exactly one of landed, reported and lost.
            ++attempted;
            // A sign-in that failed in its own task has told its caller already, so there is
            // nothing to poll for.
            if (failedNow) {
                ++reported;
                return;
            }
            const int failuresBefore = int(failed.count());
            QDeadlineTimer deadline(30000);
            while (!deadline.hasExpired()) {
                // The record is looked at before the failure count, so a write that shows counts
                // as landed.
                if (shows(readRecord())) {
                    ++landed;
                    return;
                }
                if (failed.count() > failuresBefore) {
                    ++reported;
                    return;
                }
                // Runs the event loop, which the session needs to finish queued writes and
                // QProcess needs to notice that a host has exited.
                QTest::qWait(5);
            }
            // Thirty seconds passed with neither the write nor a failure report.
            ++lost;
        };

        int round = 0;
        // Forty rounds are the minimum even if the hosts finish early: 40 picks, 5 sign-ins and 5
        // sign-outs, so 50 writes.
        while (!hostsDone() || round < 40) {
            ++round;
            // The id is new in each round, so a pick left from an earlier round cannot pass for
            // this one.
            const QString id = QStringLiteral("pick-%1").arg(round);
            session.sendPick(QStringLiteral("scene"), id);
            settleWrite(
                [&](const QJsonObject &r) {
                return r.value(u"pick")
                           .toObject()
                           .value(u"source")
                           .toObject()
                           .value(u"id")
                           .toString()
                    == id;
                },
                false);

            // Sign-ins fall on rounds 4, 12, 20 and sign-outs on 8, 16, 24, so the two alternate
            // with plain picks between them.
            if (round % 8 == 0) {
                session.signOut();
                settleWrite([](const QJsonObject &r) { return !r.contains(u"account"); }, false);
            } else if (round % 8 == 4) {
                const QString email = QStringLiteral("soak%1@example.com").arg(round);
                // The service has a code for this address only after this request, so it has to
                // come before lastCode().
                LVTest::run(API::startEmail(email));
                // The outcome is kept instead of failing the test, because a sign-in reported as
                // failed is an accepted result here.
                const LVTest::Outcome<void> signedIn =
                    LVTest::settle(session.signIn(email, m_service->lastCode(email)));
                settleWrite(
                    [&](const QJsonObject &r) {
                    return r.value(u"account").toObject().value(u"email").toString() == email;
                    },
                    bool(signedIn.failure));
            }
        }

        // Includes the app's rounds, so it is longer than the hosts' own work if they finish
        // before round 40.
        const qint64 hostsMs = clock.elapsed();
        for (const auto &host : running) {
            QVERIFY(host->state() == QProcess::NotRunning || host->waitForFinished(60000));
            QCOMPARE(host->exitStatus(), QProcess::NormalExit);
            QCOMPARE(host->exitCode(), 0);
            QCOMPARE(replyCount(host->readAllStandardOutput()), syncsPerHost);
        }
        const QJsonObject last = readRecord();
        qInfo("app writes: %d attempted, %d landed, %d reported failed, %d lost; %d record reads, "
              "%d invalid; %d syncs in %lld ms",
              attempted, landed, reported, lost, m_reads, m_invalidReads, hosts * syncsPerHost,
              hostsMs);
        QCOMPARE(lost, 0);
        QCOMPARE(m_invalidReads, 0);
        QCOMPARE(landed + reported, attempted);
        // Every host ends with seenAt 250, so the record must end there too; an app write that put
        // back an older copy would leave a smaller number.
        QCOMPARE(last.value(u"extSeenAt").toDouble(), double(syncsPerHost));
    }
};

QTEST_GUILESS_MAIN(TestSessionSoak)
#include "tst_sessionsoak.moc"
