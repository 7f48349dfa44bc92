#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The service's contract on loopback: e-mailed codes (printed on the console instead), accounts,
// the Workshop with its media, and test routes to read codes and script faults. All state is
// in memory; a restart is a fresh service.
class DevService
{
public:
    // testRoutes: also serve the /__test/ routes (read codes and requests, script faults, move
    // the clock). Off for demos: they would show any local process the last request's token.
    DevService(QString mediaDir, bool testRoutes);
    ~DevService();

    // Binds 127.0.0.1 (port 0: any free port); the bound port, or -1.
    int bind(int port);
    // Serves until the process ends.
    bool listen();

private:
    struct PendingCode {
        QString code;
        std::chrono::system_clock::time_point expires;
        int wrongTries = 0;
    };
    struct Fault {
        QString path;
        QString method;
        int status = 500;
        QByteArray body;
        QByteArray contentType;
        QList<std::pair<std::string, std::string>> headers;
        int delayMs = 0;
        int dripMs = 0;
        bool drop = false; // close the connection before answering
        bool cut = false;  // announce a body, then close the connection
        int times = -1;
    };
    struct Reply {
        int status = 200;
        QJsonObject body;
    };
    using Handler = std::function<Reply(const httplib::Request &)>;

    void routes();
    void testRoutes();
    // Registers an API route: records the request, applies a scripted fault or runs the handler.
    void api(const char *method, const char *pattern, Handler handler);
    [[nodiscard]] std::chrono::system_clock::time_point now() const;
    [[nodiscard]] std::optional<QString> emailForToken(const QString &token) const;
    [[nodiscard]] QJsonObject skinJson(int index, bool withVideo) const;
    [[nodiscard]] int indexOf(const QString &id) const;
    [[nodiscard]] qint64 likesOf(int index) const;

    Reply startEmail(const httplib::Request &req);
    Reply verifyEmail(const httplib::Request &req);
    Reply me(const httplib::Request &req);
    Reply deleteAccount(const httplib::Request &req);
    Reply feed(const httplib::Request &req);
    Reply item(const httplib::Request &req);
    Reply likes(const httplib::Request &req);
    Reply like(const httplib::Request &req);
    Reply report(const httplib::Request &req);

    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    bool m_testRoutes = false;
    QString m_mediaDir;
    QHash<QString, QByteArray> m_media; // file name -> bytes

    mutable std::mutex m_mutex;
    std::chrono::seconds m_clockOffset{0};
    std::chrono::system_clock::time_point m_started;
    QHash<QString, PendingCode> m_codes; // address -> the code that is valid now
    QHash<QString, QString> m_lastCode;  // address -> the last code sent (test route)
    QHash<QString, QList<std::chrono::system_clock::time_point>> m_codeRequests;
    QHash<QString, QString> m_tokens;      // token -> address
    QSet<QString> m_accounts;              // addresses with an account
    QHash<QString, QSet<QString>> m_liked; // skin id -> addresses that like it
    struct Report {
        QString skin;
        QString email;
        QString reason;
    };
    QList<Report> m_reports;
    QList<Fault> m_faults;
    QJsonObject m_lastRequest;
    qint64 m_apiRequests = 0; // /api requests received so far (test route)
    // Every /media/ request, for tests of what reaches the media origin.
    void recordMediaRequest(const httplib::Request &req);
    QJsonArray m_mediaRequests;
};
