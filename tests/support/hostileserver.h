#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

class QThread;
class QTcpServer;

// A loopback HTTP server that misbehaves on purpose, run on a thread of its own so it keeps
// sending while the code under test is busy. Bounded in count and time: it serves at most
// maxConnections connections, ends each one after maxConnectionMs and sends at most maxBytes
// per connection; it listens on 127.0.0.1 only.
class HostileServer
{
public:
    enum class Mode {
        Answer,       // 200 with the route's body, then closes
        Endless,      // 200 without a length, then the body's bytes repeated until the client goes
        Oversized,    // 200 announcing declaredLength, then the body's bytes repeated
        Stall,        // accepts, reads the request and never answers
        Drip,         // 200, then one byte of the body every dripMs
        RedirectLoop, // 302 back to the same path
    };
    struct Route {
        Mode mode = Mode::Answer;
        QByteArray body;   // Answer: the body; Endless, Oversized, Drip: the bytes repeated
        QByteArray prefix; // Endless, Oversized, Drip: sent once before the repeated bytes
        QByteArray contentType = "application/json";
        qint64 declaredLength = 0;
        int dripMs = 1000;
    };
    // A route of `mode` repeating or answering body, announcing 1 GB when oversized, dripping a
    // byte every 50 ms.
    [[nodiscard]] static Route route(Mode mode, QByteArray body = {},
                                     QByteArray contentType = "application/json",
                                     QByteArray prefix = {});
    // The modes in which a request must fail, as rows of a Qt Test table with an int column "mode".
    static void addFailingModes();

    static constexpr int maxConnections = 512;
    static constexpr int maxConnectionMs = 60'000;
    static constexpr qint64 maxBytes = 512LL * 1024 * 1024;

    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    // "http://127.0.0.1:PORT"; empty when it could not listen.
    [[nodiscard]] QString origin() const;
    // Every request whose path (without the query) equals path gets this route; others 404.
    void setRoute(const QByteArray &path, const Route &route);
    // How many requests for path arrived so far.
    [[nodiscard]] int requests(const QByteArray &path) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
    QString m_origin;
};

// Peak and current memory of this process, from /proc/self/status, in bytes.
namespace ProcessMemory {
// Resets the peak (VmHWM) to the current size; false when the kernel does not allow it.
bool resetPeak();
[[nodiscard]] qint64 peak();
[[nodiscard]] qint64 current();
} // namespace ProcessMemory
