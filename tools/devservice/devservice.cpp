#include "tools/devservice/devservice.h"

#include "tools/devservice/seed.h"

#include <httplib.h>
#include <zlib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Calls `visit` with each connected socket of this process, its peer address and port. The
// process opens no connections of its own, so these are its clients' connections.
void forEachConnection(
    const std::function<void(int fd, const std::string &address, int port)> &visit)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        int port = -1;
        if (peer.ss_family == AF_INET) {
            const auto &in = reinterpret_cast<const sockaddr_in &>(peer);
            port = ntohs(in.sin_port);
            inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        } else if (peer.ss_family == AF_INET6) {
            const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(peer);
            port = ntohs(in6.sin6_port);
            inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        visit(fd, text, port);
    }
    closedir(dir);
}

// Closes the connection from the client at peerPort before any byte of a response is written.
// cpp-httplib always answers, so the connection's socket is found among our descriptors by its
// peer port, unique on loopback.
void dropConnection(int peerPort)
{
    forEachConnection([peerPort](int fd, const std::string &, int port) {
        if (port == peerPort)
            shutdown(fd, SHUT_RDWR);
    });
}

// The largest request body the API reads (its bodies are a few short JSON members).
constexpr size_t kMaxBodyBytes = 64 * 1024;
// A connection quiet for this long while the service waits on it is closed.
constexpr time_t kIdleSeconds = 2;
// Connections served at the same time.
constexpr size_t kWorkers = 64;
// Connections of one client address at the same time; the youngest beyond are closed, so one
// client's idle or slow connections leave workers for everybody else. Room for the app's three
// network managers (six connections each) and a test beside them.
constexpr size_t kConnectionsPerClient = 24;
// A request still arriving after this long (a client that drips or sends nothing) is closed:
// the read timeout alone restarts with every byte.
constexpr auto kRequestTime = std::chrono::seconds(5);

// At most this many ranges in one request; more are refused.
constexpr size_t kMaxRanges = 8;

// Whether every range lies (at least partly) inside a file of `size` bytes, there are few and
// no two overlap (overlapping ranges are a cheap way to make a small request cost a large
// answer: eight times the same range would be eight times the bytes).
bool satisfiable(const httplib::Ranges &ranges, size_t size)
{
    if (ranges.size() > kMaxRanges)
        return false;
    std::vector<std::pair<size_t, size_t>> spans;
    for (const auto &[first, last] : ranges) {
        if (first < 0) {
            if (last <= 0) // a suffix of no bytes
                return false;
            spans.emplace_back(size_t(last) >= size ? 0 : size - size_t(last), size - 1);
        } else if (size_t(first) >= size || (last >= 0 && last < first)) {
            return false;
        } else {
            spans.emplace_back(size_t(first),
                               last < 0 ? size - 1 : std::min(size_t(last), size - 1));
        }
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first <= spans[i - 1].second)
            return false;
    }
    return true;
}

// The console, written on a thread of its own: a console nobody reads (a full pipe) holds up
// that thread only, never a request or the service's state. Lines beyond a backlog are dropped.
class Console
{
public:
    static Console &instance()
    {
        static Console *const console = new Console; // lives as long as the process
        return *console;
    }
    void say(std::string line)
    {
        {
            const std::lock_guard guard(m_mutex);
            if (m_lines.size() >= kBacklog)
                return;
            m_lines.push_back(std::move(line));
        }
        m_ready.notify_one();
    }

private:
    static constexpr size_t kBacklog = 1024;
    Console()
    {
        std::thread([this] {
            for (;;) {
                std::string line;
                {
                    std::unique_lock guard(m_mutex);
                    m_ready.wait(guard, [this] { return !m_lines.empty(); });
                    line = std::move(m_lines.front());
                    m_lines.pop_front();
                }
                std::fputs(line.c_str(), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            }
        }).detach();
    }
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_lines;
};

// Watches the connections from outside cpp-httplib, which has no hook for them: a connection
// whose request has been arriving for longer than kRequestTime is closed, and so are a client
// address's youngest connections beyond kConnectionsPerClient, unless they are being answered.
class ConnectionGuard
{
public:
    static ConnectionGuard &instance()
    {
        static ConnectionGuard *const guard = new ConnectionGuard; // lives as long as the process
        return *guard;
    }
    // The request of the connection from address:port has arrived; its answer is being made.
    void answering(const std::string &address, int port, bool on)
    {
        const std::lock_guard guard(m_mutex);
        Seen &seen = m_seen[{address, port}];
        seen.answering = on;
        seen.since = std::chrono::steady_clock::now();
    }

private:
    struct Seen {
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
        bool answering = false;
        int fd = -1;
    };
    using Key = std::pair<std::string, int>;

    ConnectionGuard()
    {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                sweep();
            }
        }).detach();
    }

    void sweep()
    {
        std::map<Key, int> open;
        forEachConnection([&open](int fd, const std::string &address, int port) {
            open[{address, port}] = fd;
        });
        const auto now = std::chrono::steady_clock::now();
        const std::lock_guard guard(m_mutex);
        std::erase_if(m_seen, [&open](const auto &entry) { return !open.contains(entry.first); });
        std::map<std::string, std::vector<std::pair<std::chrono::steady_clock::time_point, int>>>
            waiting;
        for (const auto &[key, fd] : open) {
            Seen &seen = m_seen[key];
            seen.fd = fd;
            if (seen.answering)
                continue;
            if (now - seen.since > kRequestTime)
                shutdown(fd, SHUT_RDWR);
            else
                waiting[key.first].emplace_back(seen.since, fd);
        }
        for (auto &[address, connections] : waiting) {
            if (connections.size() <= kConnectionsPerClient)
                continue;
            std::sort(connections.begin(), connections.end());
            for (size_t i = kConnectionsPerClient; i < connections.size(); ++i)
                shutdown(connections[i].second, SHUT_RDWR);
        }
    }

    std::mutex m_mutex;
    std::map<Key, Seen> m_seen;
};

} // namespace

namespace {

using Clock = std::chrono::system_clock;

constexpr auto kCodeLifetime = std::chrono::minutes(10);
constexpr auto kCodeWindow = std::chrono::minutes(10);
constexpr int kCodesPerWindow = 5;
constexpr int kWrongTriesPerCode = 5;

const QStringList kReasons{u"copyright"_qs, u"nsfw"_qs, u"violence"_qs,
                           u"hate"_qs,      u"spam"_qs, u"other"_qs};

QString s(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QJsonObject error(const QString &text)
{
    return QJsonObject{{u"error"_qs, text}};
}

std::optional<QJsonObject> bodyObject(const httplib::Request &req)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString randomDigits(int count)
{
    static std::random_device device;
    std::uniform_int_distribution<int> digit(0, 9);
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + digit(device));
    return out;
}

QString randomToken()
{
    static std::random_device device;
    std::uniform_int_distribution<int> nibble(0, 15);
    QString out = u"lv_"_qs;
    for (int i = 0; i < 48; ++i)
        out += QChar(u"0123456789abcdef"[nibble(device)]);
    return out;
}

bool isPlausibleAddress(const QString &email)
{
    static const QRegularExpression re(
        u"^[^@\\s\\x00-\\x1f\\x7f]+@[^@\\s\\x00-\\x1f\\x7f]+\\.[^@\\s\\x00-\\x1f\\x7f]+$"_qs);
    return email.size() <= 254 && re.match(email).hasMatch();
}

void say(const QString &line)
{
    Console::instance().say(line.toStdString());
}

void send(httplib::Response &res, int status, const QJsonObject &body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json");
}

// gzip at zlib's default level; empty when compressing failed.
std::string gzip(const std::string &data)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return {};
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string();
}

// A JSON body. The server library would compress it with Brotli at its slowest level (seconds
// for a large feed, so any timing through this service would time the compressor); it is
// gzip-compressed here at an ordinary level instead, when the client takes gzip, and the
// charset parameter keeps the library from compressing it again. Other types go as they are.
// Scripted test answers (faults) go uncompressed.
void setBody(const httplib::Request &req, httplib::Response &res, const std::string &body,
             const std::string &type)
{
    if (type != "application/json") {
        res.set_content(body, type);
        return;
    }
    constexpr char json[] = "application/json; charset=utf-8";
    if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
        if (std::string packed = gzip(body); !packed.empty()) {
            res.set_header("Content-Encoding", "gzip");
            res.set_header("Vary", "Accept-Encoding");
            res.set_content(packed, json);
            return;
        }
    }
    res.set_content(body, json);
}

void sendApi(const httplib::Request &req, httplib::Response &res, int status,
             const QJsonObject &body)
{
    res.status = status;
    setBody(req, res, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
            "application/json");
}

QString iso(Clock::time_point t)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC).toString(Qt::ISODate);
}

} // namespace

DevService::DevService(QString mediaDir, bool withTestRoutes)
    : m_server(std::make_unique<httplib::Server>())
    , m_testRoutes(withTestRoutes)
    , m_mediaDir(std::move(mediaDir))
    , m_started(Clock::now())
{
    // Limits of a real server: bodies the API never needs are refused (413), a connection that
    // sends or takes nothing for a while is closed, and enough workers that a few slow or idle
    // clients cannot hold up the others for longer than that.
    m_server->set_payload_max_length(kMaxBodyBytes);
    m_server->set_read_timeout(kIdleSeconds, 0);
    m_server->set_write_timeout(kIdleSeconds, 0);
    m_server->set_keep_alive_timeout(kIdleSeconds);
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    ConnectionGuard &guard = ConnectionGuard::instance();
    m_server->set_pre_routing_handler([&guard](const httplib::Request &req, httplib::Response &) {
        guard.answering(req.remote_addr, req.remote_port, true);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_logger([&guard](const httplib::Request &req, const httplib::Response &) {
        guard.answering(req.remote_addr, req.remote_port, false);
    });
    // Media are loaded once: the routes serve only these names, never a path from a request.
    const QDir dir(m_mediaDir);
    for (const auto &skin : DevSeed::skins) {
        for (const QString &ext : {u".webm"_qs, u".jpg"_qs}) {
            QFile file(dir.filePath(s(skin.id) + ext));
            if (file.open(QIODevice::ReadOnly))
                m_media.insert(s(skin.id) + ext, file.readAll());
        }
    }
    routes();
    if (m_testRoutes)
        testRoutes();
}

DevService::~DevService() = default;

int DevService::bind(int port)
{
    m_port = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                       : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    return m_port;
}

bool DevService::listen()
{
    return m_server->listen_after_bind();
}

Clock::time_point DevService::now() const
{
    return Clock::now() + m_clockOffset;
}

std::optional<QString> DevService::emailForToken(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    if (token.isEmpty() || it == m_tokens.constEnd())
        return std::nullopt;
    return *it;
}

int DevService::indexOf(const QString &id) const
{
    for (size_t i = 0; i < DevSeed::skins.size(); ++i) {
        if (s(DevSeed::skins[i].id) == id)
            return int(i);
    }
    return -1;
}

qint64 DevService::likesOf(int index) const
{
    const auto &skin = DevSeed::skins[size_t(index)];
    return skin.likes + m_liked.value(s(skin.id)).size();
}

QJsonObject DevService::skinJson(int index, bool withVideo) const
{
    const auto &skin = DevSeed::skins[size_t(index)];
    const QString media = QStringLiteral("http://127.0.0.1:%1/media/").arg(m_port);
    QJsonObject o{{u"id"_qs, s(skin.id)},
                  {u"title"_qs, s(skin.title)},
                  {u"creator"_qs, s(skin.creator)},
                  {u"posterUrl"_qs, media + s(skin.id) + u".jpg"_qs},
                  {u"duration"_qs, skin.duration},
                  {u"likes"_qs, likesOf(index)},
                  {u"width"_qs, skin.width},
                  {u"height"_qs, skin.height},
                  {u"fps"_qs, skin.fps},
                  {u"createdAt"_qs, iso(m_started - std::chrono::hours(24 * skin.daysAgo))}};
    if (withVideo)
        o.insert(u"videoUrl", media + s(skin.id) + u".webm"_qs);
    return o;
}

void DevService::api(const char *method, const char *pattern, Handler handler)
{
    auto wrapped =
        [this, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
        std::optional<Fault> fault;
        if (m_testRoutes) {
            std::lock_guard lock(m_mutex);
            QJsonArray headers;
            for (const auto &[name, value] : req.headers) {
                if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
                    || name == "LOCAL_PORT")
                    continue;
                headers.append(
                    QJsonArray{QString::fromStdString(name), QString::fromStdString(value)});
            }
            m_lastRequest = QJsonObject{{u"method"_qs, QString::fromStdString(req.method)},
                                        {u"target"_qs, QString::fromStdString(req.target)},
                                        {u"headers"_qs, headers},
                                        {u"body"_qs, QString::fromStdString(req.body)},
                                        {u"count"_qs, ++m_apiRequests}};
            const QString path = QString::fromStdString(req.path);
            const QString verb = QString::fromStdString(req.method);
            for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
                if (it->path != path || (!it->method.isEmpty() && it->method != verb))
                    continue;
                fault = *it;
                if (it->times > 0 && --it->times == 0)
                    m_faults.erase(it);
                break;
            }
        }
        if (!fault) {
            Reply reply;
            {
                std::lock_guard lock(m_mutex);
                reply = handler(req);
            }
            sendApi(req, res, reply.status, reply.body);
            return;
        }
        if (fault->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        res.status = fault->status;
        for (const auto &[name, value] : fault->headers)
            res.set_header(name.c_str(), value);
        const std::string body = fault->body.toStdString();
        const std::string type = fault->contentType.toStdString();
        if (fault->drop) {
            dropConnection(req.remote_port);
            return;
        }
        if (fault->cut) {
            // Announce more than is sent, then give up: the client sees the body cut short.
            res.set_content_provider(body.size() + 1024, type,
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
        } else if (fault->dripMs > 0) {
            const int drip = fault->dripMs;
            res.set_content_provider(body.size(), type,
                                     [body, drip](size_t offset, size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(drip));
                return sink.write(body.data() + offset, 1);
            });
        } else {
            // Uncompressed, so a large scripted feed costs no Brotli at the library's slowest
            // level.
            res.set_content(body,
                            type == "application/json" ? "application/json; charset=utf-8" : type);
        }
    };
    const std::string m = method;
    if (m == "GET")
        m_server->Get(pattern, wrapped);
    else if (m == "POST")
        m_server->Post(pattern, wrapped);
    else if (m == "DELETE")
        m_server->Delete(pattern, wrapped);
}

void DevService::routes()
{
    api("POST", "/api/auth/email/start", [this](const auto &r) { return startEmail(r); });
    api("POST", "/api/auth/email/verify", [this](const auto &r) { return verifyEmail(r); });
    api("POST", "/api/account/me", [this](const auto &r) { return me(r); });
    api("DELETE", "/api/account/me", [this](const auto &r) { return deleteAccount(r); });
    api("GET", "/api/workshop/feed", [this](const auto &r) { return feed(r); });
    api("GET", "/api/workshop/item/(.+)", [this](const auto &r) { return item(r); });
    api("POST", "/api/workshop/likes", [this](const auto &r) { return likes(r); });
    api("POST", "/api/workshop/(.+)/like", [this](const auto &r) { return like(r); });
    api("POST", "/api/workshop/(.+)/report", [this](const auto &r) { return report(r); });
    // Everything else under /api answers 404, recorded like the rest.
    const auto notFound = [](const httplib::Request &) {
        return Reply{404, error(u"Not found."_qs)};
    };
    api("GET", "/api/.*", notFound);
    api("POST", "/api/.*", notFound);
    api("DELETE", "/api/.*", notFound);

    m_server->Get("/media/([A-Za-z0-9._-]+)",
                  [this](const httplib::Request &req, httplib::Response &res) {
        const QString name = QString::fromStdString(req.matches[1]);
        if (m_testRoutes)
            recordMediaRequest(req);
        const auto it = m_media.constFind(name);
        if (it == m_media.constEnd()) {
            res.status = 404;
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control", "public, max-age=3600");
        const size_t size = size_t(it->size());
        if (!req.ranges.empty() && !satisfiable(req.ranges, size)) {
            // Too many ranges (a cheap way to make a small request cost a large answer), or
            // none inside the file: 416 naming the file's length, as a real server answers.
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        // set_content answers the ranges with 206 and the requested bytes.
        res.set_content(it->constData(), size,
                        name.endsWith(u".webm") ? "video/webm" : "image/jpeg");
    });
}

void DevService::testRoutes()
{
    // The service listens on 127.0.0.1 only, so only this machine reaches these.
    m_server->Get("/__test/code", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        const QString email = QString::fromStdString(req.get_param_value("email"));
        const auto it = m_lastCode.constFind(email);
        if (it == m_lastCode.constEnd())
            return send(res, 404, error(u"No code was sent to that address."_qs));
        send(res, 200, QJsonObject{{u"email"_qs, email}, {u"code"_qs, *it}});
    });
    m_server->Get("/__test/last-request", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        if (m_lastRequest.isEmpty())
            return send(res, 404, error(u"No request yet."_qs));
        send(res, 200, m_lastRequest);
    });
    m_server->Get("/__test/media-requests",
                  [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        send(res, 200, QJsonObject{{u"requests"_qs, m_mediaRequests}});
    });
    m_server->Post("/__test/fault", [this](const httplib::Request &req, httplib::Response &res) {
        const auto o = bodyObject(req);
        if (!o || !o->value(u"path").isString())
            return send(res, 400, error(u"Send {\"path\": ...}."_qs));
        Fault f;
        f.path = o->value(u"path").toString();
        f.method = o->value(u"method").toString();
        f.status = o->value(u"status").toInt(500);
        f.body = o->value(u"body").toString().toUtf8();
        f.contentType = o->value(u"contentType").toString(u"application/json"_qs).toUtf8();
        f.delayMs = o->value(u"delayMs").toInt();
        f.dripMs = o->value(u"dripMs").toInt();
        f.drop = o->value(u"drop").toBool();
        f.cut = o->value(u"cut").toBool();
        f.times = o->value(u"times").toInt(-1);
        for (const QJsonValue h : o->value(u"headers").toArray()) {
            const QString name = h[0].toString(), value = h[1].toString();
            // Header lines of our own making only: no line breaks.
            if (name.isEmpty() || name.contains(u'\n') || name.contains(u'\r')
                || value.contains(u'\n') || value.contains(u'\r'))
                return send(res, 400, error(u"Bad header."_qs));
            f.headers.append({name.toStdString(), value.toStdString()});
        }
        std::lock_guard lock(m_mutex);
        m_faults.prepend(f);
        send(res, 200, QJsonObject{{u"ok"_qs, true}});
    });
    m_server->Delete("/__test/faults", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        m_faults.clear();
        send(res, 200, QJsonObject{{u"ok"_qs, true}});
    });
    m_server->Post("/__test/advance", [this](const httplib::Request &req, httplib::Response &res) {
        bool ok = false;
        const qint64 seconds =
            QString::fromStdString(req.get_param_value("seconds")).toLongLong(&ok);
        if (!ok || seconds < 0)
            return send(res, 400, error(u"Give seconds=N."_qs));
        std::lock_guard lock(m_mutex);
        m_clockOffset += std::chrono::seconds(seconds);
        send(res, 200, QJsonObject{{u"ok"_qs, true}});
    });
}

void DevService::recordMediaRequest(const httplib::Request &req)
{
    QJsonArray headers;
    for (const auto &[name, value] : req.headers) {
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR"
            && name != "LOCAL_PORT")
            headers.append(QJsonArray{QString::fromStdString(name), QString::fromStdString(value)});
    }
    std::lock_guard lock(m_mutex);
    m_mediaRequests.append(QJsonObject{{u"method"_qs, QString::fromStdString(req.method)},
                                       {u"target"_qs, QString::fromStdString(req.target)},
                                       {u"headers"_qs, headers}});
}

DevService::Reply DevService::startEmail(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const QString email = o ? o->value(u"email").toString() : QString();
    if (!isPlausibleAddress(email))
        return {400, error(u"Enter a valid e-mail address."_qs)};
    const auto t = now();
    auto &recent = m_codeRequests[email];
    recent.removeIf([&](Clock::time_point at) { return t - at >= kCodeWindow; });
    if (recent.size() >= kCodesPerWindow)
        return {429, error(u"Too many codes requested. Try again in a few minutes."_qs)};
    recent.append(t);
    const QString code = randomDigits(6);
    m_codes.insert(email, PendingCode{code, t + kCodeLifetime, 0});
    m_lastCode.insert(email, code);
    say(u"code for "_qs + email + u": "_qs + code);
    return {200, QJsonObject{{u"ok"_qs, true}}};
}

DevService::Reply DevService::verifyEmail(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    if (!o)
        return {400, error(u"Send a JSON object."_qs)};
    const QString email = o->value(u"email").toString();
    const QString code = o->value(u"code").toString();
    if (o->value(u"terms") != QJsonValue(true))
        return {400, error(u"Accept the terms to continue."_qs)};
    const auto it = m_codes.find(email);
    if (it == m_codes.end() || now() >= it->expires) {
        if (it != m_codes.end())
            m_codes.erase(it);
        return {400, error(u"That code has expired. Ask for a new one."_qs)};
    }
    if (code != it->code) {
        if (++it->wrongTries >= kWrongTriesPerCode) {
            m_codes.erase(it);
            return {429, error(u"Too many tries. Ask for a new code."_qs)};
        }
        return {400, error(u"That code isn\u2019t right. Check the e-mail and try again."_qs)};
    }
    m_codes.erase(it);
    m_accounts.insert(email); // a new address gets a free account
    QString token = randomToken();
    m_tokens.insert(token, email);
    return {200, QJsonObject{{u"account"_qs, token}, {u"email"_qs, email}}};
}

DevService::Reply DevService::me(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const auto email = emailForToken(o ? o->value(u"account").toString() : QString());
    if (!email)
        return {401, error(u"Your session has ended. Sign in again."_qs)};
    return {200, QJsonObject{{u"email"_qs, *email}, {u"plan"_qs, u"free"_qs}}};
}

DevService::Reply DevService::deleteAccount(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const auto email = emailForToken(o ? o->value(u"account").toString() : QString());
    if (!email)
        return {401, error(u"Your session has ended. Sign in again."_qs)};
    m_accounts.remove(*email);
    m_tokens.removeIf([&](const auto &entry) { return entry.value() == *email; });
    for (auto &likers : m_liked)
        likers.remove(*email);
    return {200, QJsonObject{{u"ok"_qs, true}}};
}

DevService::Reply DevService::feed(const httplib::Request &req)
{
    const std::string sort = req.has_param("sort") ? req.get_param_value("sort") : "top";
    if (sort != "top" && sort != "new")
        return {400, error(u"Sort by top or new."_qs)};
    std::vector<int> order(DevSeed::skins.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const auto newer = [](int a, int b) {
        return DevSeed::skins[size_t(a)].daysAgo < DevSeed::skins[size_t(b)].daysAgo;
    };
    if (sort == "new") {
        std::stable_sort(order.begin(), order.end(), newer);
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const qint64 la = likesOf(a), lb = likesOf(b);
            return la != lb ? la > lb : newer(a, b);
        });
    }
    QJsonArray skins;
    for (const int i : order)
        skins.append(skinJson(i, false));
    return {200, QJsonObject{{u"skins"_qs, skins}}};
}

DevService::Reply DevService::item(const httplib::Request &req)
{
    const auto email =
        emailForToken(QString::fromStdString(req.get_header_value("x-lumavesper-account")));
    if (!email)
        return {401, error(u"Sign in to watch Workshop skins."_qs)};
    const int index = indexOf(QString::fromStdString(req.matches[1]));
    if (index < 0)
        return {404, error(u"That skin isn\u2019t in the Workshop."_qs)};
    return {200, skinJson(index, true)};
}

DevService::Reply DevService::likes(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const auto email = emailForToken(o ? o->value(u"account").toString() : QString());
    if (!email)
        return {401, error(u"Your session has ended. Sign in again."_qs)};
    QJsonArray ids;
    for (const auto &skin : DevSeed::skins) {
        if (m_liked.value(s(skin.id)).contains(*email))
            ids.append(s(skin.id));
    }
    return {200, QJsonObject{{u"ids"_qs, ids}}};
}

DevService::Reply DevService::like(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const auto email = emailForToken(o ? o->value(u"account").toString() : QString());
    if (!email)
        return {401, error(u"Sign in to like Workshop skins."_qs)};
    const int index = indexOf(QString::fromStdString(req.matches[1]));
    if (index < 0)
        return {404, error(u"That skin isn\u2019t in the Workshop."_qs)};
    if (!o->value(u"like").isBool())
        return {400, error(u"Say whether you like it."_qs)};
    const bool wanted = o->value(u"like").toBool();
    auto &likers = m_liked[s(DevSeed::skins[size_t(index)].id)];
    if (wanted)
        likers.insert(*email);
    else
        likers.remove(*email);
    return {200, QJsonObject{{u"liked"_qs, wanted}, {u"likes"_qs, likesOf(index)}}};
}

DevService::Reply DevService::report(const httplib::Request &req)
{
    const auto o = bodyObject(req);
    const auto email = emailForToken(o ? o->value(u"account").toString() : QString());
    if (!email)
        return {401, error(u"Sign in to report Workshop skins."_qs)};
    const int index = indexOf(QString::fromStdString(req.matches[1]));
    if (index < 0)
        return {404, error(u"That skin isn\u2019t in the Workshop."_qs)};
    const QString reason = o->value(u"reason").toString();
    if (!kReasons.contains(reason))
        return {400, error(u"Choose a reason for the report."_qs)};
    m_reports.append({s(DevSeed::skins[size_t(index)].id), *email, reason});
    return {200, QJsonObject{{u"ok"_qs, true}}};
}
