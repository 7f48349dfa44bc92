// One complete browser exchange with the host (start it, one "sync", read the reply, the host
// exits) against `secret-tool lookup` of the same item, interleaved, medians over many runs.
// The host does a lookup, a store and a post; its goal is at most 1.5 times one lookup.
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

// Nanoseconds for one exchange, or -1 when it went wrong.
double hostExchange()
{
    static const QByteArray frame = [] {
        const QByteArray payload = "{\"type\":\"sync\",\"seenAt\":1700000000000}";
        const quint32 length = quint32(payload.size());
        QByteArray out(sizeof length, Qt::Uninitialized);
        std::memcpy(out.data(), &length, sizeof length);
        return out + payload;
    }();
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
        const double h = hostExchange();
        const double l = secretToolLookup();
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
    const double hostMs = median(host) / 1e6;
    const double lookupMs = median(lookup) / 1e6;
    std::printf("host-exchange: ratio %.2f (goal ≤ %.1f) host exchange median %.2f ms, "
                "secret-tool lookup median %.2f ms, %d interleaved runs each\n",
                hostMs / lookupMs, goal, hostMs, lookupMs, runs);
    return 0;
}
