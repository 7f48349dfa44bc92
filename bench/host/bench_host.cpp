// One complete browser exchange with the host (start it, one "sync", read the reply, the host
// exits) against `secret-tool lookup` of the same item, interleaved, medians over many runs.
// The figure is a sync that reports a new time, as the browser's reports do: a lookup, a store
// and a post; its goal is at most 1.5 times one lookup.
#include "bench/median.h"

#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int runs = 31;
constexpr int warmups = 3;
constexpr double goal = 1.5;

// Nanoseconds for one exchange reporting `seenAt`, or -1 when it went wrong.
double hostExchange(qint64 seenAt)
{
    const QByteArray payload = "{\"type\":\"sync\",\"seenAt\":" + QByteArray::number(seenAt) + "}";
    const quint32 length = quint32(payload.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame += payload;
    QElapsedTimer timer;
    timer.start();
    QProcess host;
    host.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
               {QStringLiteral("chrome-extension://bench/")});
    host.write(frame);
    host.closeWriteChannel();
    if (!host.waitForFinished(30000) || host.exitCode() != 0)
        return -1;
    const QByteArray reply = host.readAllStandardOutput();
    const qint64 elapsed = timer.nsecsElapsed();
    return reply.contains("\"type\":\"sync\"") ? double(elapsed) : -1;
}

double secretToolLookup()
{
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"),
                QString::fromLatin1(SharedState::service), QStringLiteral("account"),
                QString::fromLatin1(SharedState::accountName)});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return -1;
    const QByteArray value = tool.readAllStandardOutput();
    const qint64 elapsed = timer.nsecsElapsed();
    return value.startsWith('{') ? double(elapsed) : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SharedState::Record record;
    SharedState::setAccount(
        record,
        SharedState::Account{QStringLiteral("bench-token"), QStringLiteral("bench@example.com")},
        1700000000000.0);
    SharedState::save(record);

    std::vector<double> host;
    std::vector<double> lookup;
    for (int i = 0; i < warmups + runs; ++i) {
        // Each round reports a new time; the lookup goes first in every other round, so neither
        // side always follows the other.
        const qint64 seenAt = 1700000000000 + i;
        double l = i % 2 ? secretToolLookup() : 0;
        const double h = hostExchange(seenAt);
        if (i % 2 == 0)
            l = secretToolLookup();
        if (h < 0 || l < 0) {
            std::printf(
                "host-exchange: failed (is a Secret Service running? use scripts/with-session)\n");
            return 1;
        }
        if (i >= warmups) {
            host.push_back(h);
            lookup.push_back(l);
        }
    }
    if (SharedState::load().value(SharedState::Key::extSeenAt).toDouble()
        != double(1700000000000 + warmups + runs - 1)) {
        std::printf("host-exchange: failed (the host stored no report)\n");
        return 1;
    }
    const double hostMs = median(host) / 1e6;
    const double lookupMs = median(lookup) / 1e6;
    std::printf("host-exchange: ratio %.2f (goal \u2264 %.1f) host exchange (store and post) "
                "median %.2f ms, secret-tool lookup median %.2f ms, %d interleaved runs each\n",
                hostMs / lookupMs, goal, hostMs, lookupMs, runs);
    return 0;
}
