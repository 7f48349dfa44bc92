#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// Runs lumavesper-devservice (with --test-routes) on a free loopback port for the life of the
// object and talks to its loopback-only test routes (read the last code, script faults, move its
// clock). Its helpers block without an event loop, so they work from any test, Qt Quick tests
// included.
class LocalService
{
public:
    // A scripted answer for every request whose path (without the query) equals a route.
    struct Fault {
        int status = 500; // answered status
        QByteArray body;  // answered body
        QByteArray contentType = "application/json";
        int delayMs = 0;   // wait before answering
        int dripMs = 0;    // > 0: send the body one byte every dripMs
        bool drop = false; // close the connection without answering
        bool cut = false;  // announce a body, then close the connection
        QList<std::pair<QByteArray, QByteArray>> headers; // extra response headers
        QString method;                                   // empty: any method
        int times = -1; // how many requests it answers; -1: until cleared
    };

    // One request the service received, as it came in (percent-encoding kept in target).
    struct Request {
        QString method;
        QString target;
        QList<std::pair<QString, QString>> headers;
        QByteArray body;
        [[nodiscard]] QString header(const QString &name) const;
        [[nodiscard]] bool hasHeader(const QString &name) const;
        [[nodiscard]] QJsonObject json() const;
    };

    explicit LocalService(const QStringList &extraArguments = {});
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    [[nodiscard]] bool isRunning() const;
    // "http://127.0.0.1:PORT", or empty when the service did not start.
    [[nodiscard]] QString origin() const;
    [[nodiscard]] quint16 port() const;
    // The first line the service printed.
    [[nodiscard]] QString banner() const;

    // The code last sent to an address; empty when none was sent.
    [[nodiscard]] QString lastCode(const QString &email) const;
    // The last request to a non-test route.
    [[nodiscard]] std::optional<Request> lastRequest() const;
    // Every request for /media/ files so far, in arrival order.
    [[nodiscard]] QList<Request> mediaRequests() const;
    bool setFault(const QString &route, const Fault &fault) const;
    bool clearFaults() const;
    // Moves the service's clock forward (for code expiry and rate limits).
    bool advanceClock(qint64 seconds) const;

    // Everything the service printed on its console after the first line so far.
    [[nodiscard]] QString console();

    // One blocking request to the service: (status, body); status 0 when it failed.
    std::pair<int, QByteArray>
    request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
            const QList<std::pair<QByteArray, QByteArray>> &headers = {}) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_banner;
    QString m_console;
    quint16 m_port = 0;
};
