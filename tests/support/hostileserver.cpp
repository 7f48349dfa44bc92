#include "tests/support/hostileserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

struct HostileServer::State {
    mutable QMutex mutex;
    QHash<QByteArray, Route> routes;
    QHash<QByteArray, int> counts;
    int connections = 0;
};

namespace {

constexpr qint64 kChunk = 64 * 1024;

// One connection: reads the request head, then does what its route says.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, std::shared_ptr<HostileServer::State> state, quint16 port)
        : QObject(socket)
        , m_socket(socket)
        , m_state(std::move(state))
        , m_port(port)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readHead);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(HostileServer::maxConnectionMs, socket, [socket] { socket->abort(); });
    }

private:
    void readHead()
    {
        if (m_started)
            return (void)m_socket->readAll();
        m_head += m_socket->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > 64 * 1024)
                m_socket->abort();
            return;
        }
        m_started = true;
        const QList<QByteArray> line = m_head.left(m_head.indexOf("\r\n")).split(' ');
        QByteArray path = line.value(1);
        if (const qsizetype q = path.indexOf('?'); q >= 0)
            path.truncate(q);
        bool known = false;
        {
            QMutexLocker lock(&m_state->mutex);
            ++m_state->counts[path];
            if (m_state->routes.contains(path)) {
                m_route = m_state->routes.value(path);
                known = true;
            }
        }
        if (!known) {
            m_socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_socket->disconnectFromHost();
            return;
        }
        m_path = path;
        start();
    }

    QByteArray head(const QByteArray &status, const QByteArray &extra = {}) const
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + m_route.contentType
            + "\r\nConnection: close\r\n" + extra + "\r\n";
    }

    void start()
    {
        using Mode = HostileServer::Mode;
        switch (m_route.mode) {
        case Mode::Answer:
            m_socket->write(head(
                "200 OK", "Content-Length: " + QByteArray::number(m_route.body.size()) + "\r\n"));
            m_socket->write(m_route.body);
            m_socket->disconnectFromHost();
            return;
        case Mode::Stall:
            return;
        case Mode::RedirectLoop:
            m_socket->write(head("302 Found",
                                 "Location: http://127.0.0.1:" + QByteArray::number(m_port) + m_path
                                     + "\r\nContent-Length: 0\r\n"));
            m_socket->disconnectFromHost();
            return;
        case Mode::Drip: {
            m_socket->write(head("200 OK") + m_route.prefix);
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] {
                const QByteArray &body =
                    m_route.body.isEmpty() ? QByteArrayLiteral(" ") : m_route.body;
                m_socket->write(body.mid(m_sent++ % body.size(), 1));
            });
            timer->start(m_route.dripMs);
            return;
        }
        case Mode::Endless:
            m_socket->write(head("200 OK") + m_route.prefix);
            break;
        case Mode::Oversized:
            m_socket->write(
                head("200 OK",
                     "Content-Length: " + QByteArray::number(m_route.declaredLength) + "\r\n")
                + m_route.prefix);
            break;
        }
        QByteArray unit = m_route.body.isEmpty() ? QByteArrayLiteral("x") : m_route.body;
        while (m_chunk.size() < kChunk)
            m_chunk += unit;
        m_streaming = true;
        pump();
    }

    // Keeps a little queued, never more: the server's own memory stays flat.
    void pump()
    {
        if (!m_streaming)
            return;
        while (m_socket->state() == QAbstractSocket::ConnectedState
               && m_socket->bytesToWrite() < 4 * kChunk) {
            if (m_sent >= HostileServer::maxBytes) {
                m_socket->disconnectFromHost();
                m_streaming = false;
                return;
            }
            m_socket->write(m_chunk);
            m_sent += m_chunk.size();
        }
    }

    QTcpSocket *m_socket;
    std::shared_ptr<HostileServer::State> m_state;
    quint16 m_port;
    QByteArray m_head;
    QByteArray m_path;
    QByteArray m_chunk;
    HostileServer::Route m_route;
    bool m_started = false;
    bool m_streaming = false;
    qint64 m_sent = 0;
};

} // namespace

HostileServer::HostileServer()
    : m_state(std::make_shared<State>())
    , m_thread(new QThread)
{
    auto *server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        delete m_thread;
        m_thread = nullptr;
        return;
    }
    const quint16 port = server->serverPort();
    m_origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    server->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    QObject::connect(server, &QTcpServer::newConnection, server, [server, state = m_state, port] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            bool allowed;
            {
                QMutexLocker lock(&state->mutex);
                allowed = ++state->connections <= maxConnections;
            }
            if (!allowed) {
                socket->abort();
                socket->deleteLater();
                server->close();
                continue;
            }
            new Connection(socket, state, port);
        }
    });
    m_thread->start();
}

HostileServer::~HostileServer()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

HostileServer::Route HostileServer::route(Mode mode, QByteArray body, QByteArray contentType,
                                          QByteArray prefix)
{
    Route r;
    r.mode = mode;
    r.body = std::move(body);
    r.prefix = std::move(prefix);
    r.contentType = std::move(contentType);
    r.declaredLength = 1LL << 30;
    r.dripMs = 50;
    return r;
}

void HostileServer::addFailingModes()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("endless") << int(Mode::Endless);
    QTest::newRow("announced 1 GB") << int(Mode::Oversized);
    QTest::newRow("accepts, never answers") << int(Mode::Stall);
    QTest::newRow("a byte at a time") << int(Mode::Drip);
    QTest::newRow("redirect loop") << int(Mode::RedirectLoop);
}

QString HostileServer::origin() const
{
    return m_origin;
}

void HostileServer::setRoute(const QByteArray &path, const Route &route)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.insert(path, route);
}

int HostileServer::requests(const QByteArray &path) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->counts.value(path);
}

namespace ProcessMemory {

namespace {

qint64 field(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

qint64 peak()
{
    return field("VmHWM");
}

qint64 current()
{
    return field("VmRSS");
}

} // namespace ProcessMemory
