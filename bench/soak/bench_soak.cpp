// The shared record under load: 8 hosts merge 250 syncs each, back to back, while an app-side
// writer makes picks and signs in and out through SharedState::modify, as Session does, one
// write every 20 ms. Reports
// the app writes lost (saved, then not in the record: goal 0) and the syncs per second of the 8
// hosts against one host alone in the same session.
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int hosts = 8;
constexpr int syncsPerHost = 250;
// The store serializes every write: eight hosts and the app writer share one daemon, so the
// hosts together should keep at least half the rate of one host alone.
constexpr double throughputGoal = 0.5;

// Builds the whole standard input of one host: each message is a 4-byte length followed by that
// many bytes of JSON. seenAt climbs from 1 to 250, and the id carries host and number, so sync 3
// of host 2 is "h2-3".
QByteArray syncFrames(int host)
{
    QByteArray out;
    for (int i = 1; i <= syncsPerHost; ++i) {
        const QByteArray payload =
            QStringLiteral("{\"type\":\"sync\",\"seenAt\":%1,\"accountAt\":1,\"account\":null,"
                           "\"source\":{\"kind\":\"scene\",\"id\":\"h%2-%1\"}}")
                .arg(i)
                .arg(host)
                .toUtf8();
        // The length counts the UTF-8 bytes, not characters, and is copied in the machine's own
        // byte order, as browsers frame native messages.
        const quint32 length = quint32(payload.size());
        QByteArray header(sizeof length, Qt::Uninitialized);
        std::memcpy(header.data(), &length, sizeof length);
        out += header + payload;
    }
    return out;
}

// Hands each host its full input up front and then closes the channel, so the host meets end of
// input after its last sync instead of waiting for more.
std::vector<std::unique_ptr<QProcess>> startHosts(int count)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (int h = 0; h < count; ++h) {
        auto host = std::make_unique<QProcess>();
        host->start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                    {QStringLiteral("chrome-extension://bench/")});
        host->waitForStarted();
        host->write(syncFrames(h));
        host->closeWriteChannel();
        running.push_back(std::move(host));
    }
    return running;
}

// A poll that does not block: with no event loop running here, the zero-timeout wait is what lets
// QProcess notice an exit. True means only that none is running; exit codes are left to
// finishedCleanly.
bool allDone(std::vector<std::unique_ptr<QProcess>> &running)
{
    for (auto &host : running) {
        if (host->state() != QProcess::NotRunning && !host->waitForFinished(0))
            return false;
    }
    return true;
}

// Waits up to two minutes for each host in turn, then requires a normal exit with code 0. On an
// early false, the QProcess destructors kill whatever still runs.
bool finishedCleanly(std::vector<std::unique_ptr<QProcess>> &running)
{
    for (auto &host : running) {
        if (host->state() != QProcess::NotRunning && !host->waitForFinished(120000))
            return false;
        if (host->exitStatus() != QProcess::NormalExit || host->exitCode() != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Starts from an empty record, replacing the one in the session's store, and shows early
    // whether the store can be written at all.
    if (SharedState::save(SharedState::Record()) != KeychainStatus::Success) {
        std::printf("soak: failed (is a Secret Service running? use scripts/with-session)\n");
        return 1;
    }

    // Reference: one host alone.
    QElapsedTimer clock;
    // Started before the process, so the rate includes the host's start-up, as the soak's rate
    // does for its eight.
    clock.start();
    auto alone = startHosts(1);
    if (!finishedCleanly(alone)) {
        std::printf("soak: failed (the host did not finish)\n");
        return 1;
    }
    const double aloneRate = syncsPerHost / (clock.nsecsElapsed() / 1e9);

    // The soak: eight hosts and the app-side writer.
    clock.restart();
    auto running = startHosts(hosts);
    int attempted = 0;
    int saved = 0;
    int notSaved = 0;
    int lost = 0;
    int invalid = 0;
    // Writes for as long as a host runs, and for 40 rounds at least, so quick hosts still leave a
    // fair number of writes to judge.
    for (int round = 1; !allDone(running) || round <= 40; ++round) {
        const QString id = QStringLiteral("pick-%1").arg(round);
        // Each round sets a pair: change edits the record inside modify, and shows tells whether a
        // record loaded afterwards holds that edit.
        std::function<bool(SharedState::Record &)> change;
        std::function<bool(const SharedState::Record &)> shows;
        if (round % 3 == 0) {
            const SharedState::Account account{QStringLiteral("token-%1").arg(round),
                                               QStringLiteral("soak@example.com")};
            // Only multiples of 3 get here, so parity alternates: round 3 signs out, 6 signs in, 9
            // signs out.
            const bool signIn = round % 2 == 0;
            change = [=](SharedState::Record &r) {
                SharedState::setAccount(r, signIn ? std::optional(account) : std::nullopt,
                                        SharedState::accountStamp(r));
                return true;
            };
            shows = [=](const SharedState::Record &r) {
                return signIn ? SharedState::account(r) == account : !SharedState::account(r);
            };
        } else {
            change = [=](SharedState::Record &r) {
                SharedState::setPick(r, QStringLiteral("scene"), id);
                return true;
            };
            shows = [=](const SharedState::Record &r) {
                // A missing member turns into an empty object or string along the chain, which
                // cannot equal "pick-N".
                return r.value(SharedState::Key::pick)
                           .toObject()
                           .value(SharedState::Key::source)
                           .toObject()
                           .value(SharedState::Key::id)
                           .toString()
                    == id;
            };
        }
        ++attempted;
        const SharedState::Modified result = SharedState::modify(change);
        const SharedState::Record after = SharedState::load();
        // Counted beside the three outcomes below, not instead of them, so saved, notSaved and
        // lost still add up to attempted.
        if (after.loadFailed())
            ++invalid;
        // A write that modify itself reports as not saved is not a lost one; lost means reported
        // as Saved yet absent from the next load.
        if (result.outcome != SharedState::WriteOutcome::Saved)
            ++notSaved;
        else if (shows(after))
            ++saved;
        else
            ++lost;
        QThread::msleep(20); // a busy user, not a loop
    }
    if (!finishedCleanly(running)) {
        std::printf("soak: failed (a host did not finish)\n");
        return 1;
    }
    // All 2000 syncs over the wall time since the restart: 40 s would give 50 per second.
    const double soakRate = hosts * syncsPerHost / (clock.nsecsElapsed() / 1e9);

    std::printf("soak-writes-lost: ratio %.3f (goal 0) %d of %d app writes lost, %d not saved "
                "(lock out of reach or store failing, reported), %d unreadable reads, under "
                "%d hosts x %d syncs\n",
                double(lost) / attempted, lost, attempted, notSaved, invalid, hosts, syncsPerHost);
    std::printf("soak-syncs-per-second: ratio %.2f (goal >= %.1f) %.1f syncs/s for %d hosts with "
                "the app writer, one host alone %.1f syncs/s\n",
                soakRate / aloneRate, throughputGoal, soakRate, hosts, aloneRate);
    // Only lost writes decide the exit code; the throughput goal, unsaved writes and unreadable
    // reads are just printed.
    return lost == 0 ? 0 : 1;
}
