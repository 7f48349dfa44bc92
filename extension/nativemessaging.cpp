/*
 * Runs a request and reply loop over two callables, so it works on file descriptors and on bytes
 * in memory alike. serve() lets readFrame() strip the length prefix, parseMessage() build an
 * object, the handler answer it and frame() add a prefix before the sink writes it. An oversized
 * or malformed message becomes an empty object and is still answered, which keeps requests and
 * replies in step.
 */
#include "extension/nativemessaging.h"

#include "extension/safariwebextensionhandler.h"
#include "shared-state/sharedstate.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace NativeMessaging {

namespace {

// Fills exactly `size` bytes; false at end of input or on error.
bool readExactly(const Source &source, char *buffer, qint64 size)
{
    // A source may deliver less than asked, as a pipe does, so the rest is requested again. A size
    // of zero succeeds without a read.
    while (size > 0) {
        const qint64 n = source(buffer, size);
        if (n <= 0)
            return false;
        buffer += n;
        size -= n;
    }
    return true;
}

} // namespace

FrameStatus readFrame(const Source &source, QByteArray *payload)
{
    quint32 length = 0;
    char header[sizeof length];
    if (!readExactly(source, header, sizeof header))
        return FrameStatus::End;
    std::memcpy(&length, header, sizeof length);

    // The body must still be consumed, or the next call would take its bytes for a length. One
    // byte over the limit means 1024 full scratch reads and a last one of 1 byte.
    if (length > maxFrameLength) {
        char scratch[64 * 1024];
        qint64 left = length;
        while (left > 0) {
            const qint64 chunk = std::min<qint64>(left, sizeof scratch);
            if (!readExactly(source, scratch, chunk))
                return FrameStatus::End;
            left -= chunk;
        }
        return FrameStatus::Oversized;
    }

    // Grow with what actually arrives, so a length that promises more than is sent costs
    // no more memory than the bytes received.
    constexpr qint64 chunk = 1024 * 1024;
    // The caller reuses this buffer, so old bytes must go. A length of 0 skips the loop and
    // completes with an empty payload.
    payload->clear();
    qint64 left = length;
    while (left > 0) {
        const qint64 n = std::min(left, chunk);
        const qsizetype at = payload->size();
        payload->resize(at + qsizetype(n));
        // data() is taken after the resize, which may move the buffer. A frame of 2.5 MiB arrives
        // in steps of 1, 1 and 0.5 MiB.
        if (!readExactly(source, payload->data() + at, n))
            return FrameStatus::End;
        left -= n;
    }
    return FrameStatus::Complete;
}

QByteArray frame(const QJsonObject &reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    // Counts UTF-8 bytes without the prefix: {"type":"unknown"} gives 18, and the whole frame is
    // 22 bytes.
    const quint32 length = quint32(json.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + json;
}

QJsonObject parseMessage(const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

bool serve(const Source &source, const Sink &sink)
{
    const SafariWebExtensionHandler handler;
    QByteArray payload;
    for (;;) {
        const FrameStatus status = readFrame(source, &payload);
        if (status == FrameStatus::End)
            return true;
        const QJsonObject message =
            status == FrameStatus::Complete ? parseMessage(payload) : QJsonObject();
        // Releases a payload of up to 64 MiB before the handler runs.
        payload.clear();
        QByteArray reply = frame(handler.beginRequest(message));
        // Replies stay within their limits; should one ever grow past the browsers' limit, a
        // short answer still keeps the exchange going.
        if (reply.size() > qsizetype(sizeof(quint32)) + SharedState::Limits::replyBytes)
            reply = frame(QJsonObject{{QStringLiteral("type"), QStringLiteral("unknown")}});
        if (!sink(reply))
            return false;
    }
}

Source fdSource(int fd)
{
    return [fd](char *buffer, qint64 size) -> qint64 {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    };
}

Sink fdSink(int fd)
{
    return [fd](const QByteArray &data) {
        const char *p = data.constData();
        qint64 left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            // A closed pipe shows up here as an error only because main() ignores SIGPIPE; the
            // signal would otherwise end the process.
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        return true;
    };
}

} // namespace NativeMessaging
