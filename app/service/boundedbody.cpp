#include "app/service/boundedbody.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <utility>

BoundedBody::BoundedBody(QNetworkReply *reply, Limits limits)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
{
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedBody::readAvailable);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length =
            m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > m_limits.maxBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    if (m_limits.stallMs > 0) {
        m_watchdog = new QTimer(this);
        m_watchdog->setInterval(m_limits.stallMs);
        connect(m_watchdog, &QTimer::timeout, this, &BoundedBody::checkPace);
        connect(reply, &QNetworkReply::finished, m_watchdog, &QTimer::stop);
        // From the moment the request goes out: one waiting for a free connection to its host
        // (behind stalled ones) has not stalled yet.
        const auto start = [this] {
            if (!m_watchdog->isActive() && m_reply && !m_reply->isFinished())
                m_watchdog->start();
        };
        connect(reply, &QNetworkReply::socketStartedConnecting, m_watchdog, start);
        connect(reply, &QNetworkReply::requestSent, m_watchdog, start);
    }
}

void BoundedBody::readAvailable()
{
    if (!m_reply || m_tooLarge)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (m_body.size() + available > m_limits.maxBytes) {
        m_tooLarge = true;
        m_body.clear();
        m_body.squeeze();
        m_reply->abort();
        return;
    }
    // Room for the whole body up front: only the pages written to take memory, and growing
    // never copies what arrived (a doubling copy would hold the body twice).
    if (m_body.capacity() == 0 && available > 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_body.reserve(length.isValid() ? std::min(length.toLongLong(), m_limits.maxBytes)
                                        : m_limits.maxBytes);
    }
    m_body += m_reply->read(available);
}

void BoundedBody::checkPace()
{
    if (!m_reply || m_reply->isFinished())
        return;
    // Counted as received, whether read yet or still buffered.
    const qint64 received = m_body.size() + m_reply->bytesAvailable();
    if (received - m_windowStart < m_limits.minBytesPerWindow) {
        m_stalled = true;
        m_reply->abort();
        return;
    }
    m_windowStart = received;
}

QByteArray BoundedBody::takeBody()
{
    readAvailable();
    if (m_tooLarge)
        return {};
    m_body.squeeze();
    return std::exchange(m_body, {});
}

void BoundedBody::prepareMediaRequest(QNetworkRequest &request)
{
    request.setMaximumRedirectsAllowed(maxRedirects);
}
