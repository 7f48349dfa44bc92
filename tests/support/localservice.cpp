#include "tests/support/localservice.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartMs = 10'000;
constexpr int kRequestMs = 10'000;

} // namespace

QString LocalService::Request::header(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LocalService::Request::hasHeader(const QString &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject LocalService::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

LocalService::LocalService(const QStringList &extraArguments)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProgram(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-devservice"));
    m_process->setArguments(
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--test-routes")}
        + extraArguments);
    // The service goes with the test process, even when that one crashes.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start();
    if (!m_process->waitForStarted(kStartMs))
        return;
    QDeadlineTimer deadline(kStartMs);
    while (!m_process->canReadLine() && !deadline.hasExpired()
           && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(int(deadline.remainingTime()));
    if (!m_process->canReadLine())
        return;
    m_banner = QString::fromUtf8(m_process->readLine()).trimmed();
    static const QRegularExpression re(
        QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)$"));
    const auto match = re.match(m_banner);
    if (match.hasMatch())
        m_port = quint16(match.captured(1).toUInt());
}

LocalService::~LocalService()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

bool LocalService::isRunning() const
{
    return m_port != 0 && m_process->state() == QProcess::Running;
}

QString LocalService::origin() const
{
    return m_port ? QStringLiteral("http://127.0.0.1:%1").arg(m_port) : QString();
}

quint16 LocalService::port() const
{
    return m_port;
}

QString LocalService::banner() const
{
    return m_banner;
}

QString LocalService::console()
{
    m_process->waitForReadyRead(0);
    m_console += QString::fromUtf8(m_process->readAll());
    return m_console;
}

std::pair<int, QByteArray>
LocalService::request(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                      const QList<std::pair<QByteArray, QByteArray>> &headers) const
{
    if (!m_port)
        return {0, {}};
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(kRequestMs))
        return {0, {}};
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(m_port) + "\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method == "POST" || method == "DELETE")
        out += "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n" + body;
    socket.write(out);
    QByteArray in;
    QDeadlineTimer deadline(kRequestMs);
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        in += socket.readAll();
    }
    in += socket.readAll();
    const qsizetype headerEnd = in.indexOf("\r\n\r\n");
    if (!in.startsWith("HTTP/1.") || headerEnd < 0)
        return {0, {}};
    const QList<QByteArray> statusLine = in.left(in.indexOf("\r\n")).split(' ');
    const int status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    return {status, in.mid(headerEnd + 4)};
}

QString LocalService::lastCode(const QString &email) const
{
    const auto [status, body] =
        request("GET", "/__test/code?email=" + QUrl::toPercentEncoding(email));
    if (status != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value(u"code").toString();
}

std::optional<LocalService::Request> LocalService::lastRequest() const
{
    const auto [status, body] = request("GET", "/__test/last-request");
    if (status != 200)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    Request r;
    r.method = o.value(u"method").toString();
    r.target = o.value(u"target").toString();
    r.body = o.value(u"body").toString().toUtf8();
    for (const QJsonValue h : o.value(u"headers").toArray()) {
        const QJsonArray pair = h.toArray();
        r.headers.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return r;
}

QList<LocalService::Request> LocalService::mediaRequests() const
{
    QList<Request> out;
    const auto [status, body] = request("GET", "/__test/media-requests");
    if (status != 200)
        return out;
    for (const QJsonValue v : QJsonDocument::fromJson(body).object().value(u"requests").toArray()) {
        const QJsonObject o = v.toObject();
        Request r;
        r.method = o.value(u"method").toString();
        r.target = o.value(u"target").toString();
        for (const QJsonValue h : o.value(u"headers").toArray()) {
            const QJsonArray pair = h.toArray();
            r.headers.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        out.append(r);
    }
    return out;
}

bool LocalService::setFault(const QString &route, const Fault &fault) const
{
    QJsonArray headers;
    for (const auto &[name, value] : fault.headers)
        headers.append(QJsonArray{QString::fromUtf8(name), QString::fromUtf8(value)});
    QJsonObject o{{u"path"_qs, route},
                  {u"headers"_qs, headers},
                  {u"status"_qs, fault.status},
                  {u"body"_qs, QString::fromUtf8(fault.body)},
                  {u"contentType"_qs, QString::fromUtf8(fault.contentType)},
                  {u"delayMs"_qs, fault.delayMs},
                  {u"dripMs"_qs, fault.dripMs},
                  {u"drop"_qs, fault.drop},
                  {u"cut"_qs, fault.cut},
                  {u"method"_qs, fault.method},
                  {u"times"_qs, fault.times}};
    return request("POST", "/__test/fault", QJsonDocument(o).toJson(QJsonDocument::Compact)).first
        == 200;
}

bool LocalService::clearFaults() const
{
    return request("DELETE", "/__test/faults").first == 200;
}

bool LocalService::advanceClock(qint64 seconds) const
{
    return request("POST", "/__test/advance?seconds=" + QByteArray::number(seconds)).first == 200;
}
