#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QNetworkReply;
class QNetworkRequest;
class QTimer;

// Reads a reply's body as it arrives, within a size limit and a pace. The reply is aborted the
// moment its body passes the limit (or announces a larger one), and when fewer than
// minBytesPerWindow arrive within one stall window, counted from the moment the request goes
// out: a host that accepts and never answers, stalls midway or drips. Qt buffers at most
// readBufferBytes ahead of the reader, so the memory a reply can take stays within the limit
// plus that, however fast the data comes.
class BoundedBody : public QObject
{
public:
    struct Limits {
        qint64 maxBytes = 0;
        // 0: no stall window (the caller keeps its own timeouts).
        int stallMs = 0;
        qint64 minBytesPerWindow = 1;
    };
    static constexpr qint64 readBufferBytes = 64 * 1024;
    // Redirects a media request follows before it fails.
    static constexpr int maxRedirects = 3;

    // Watches reply from now on; a child of it. Create it right after sending, on the reply's
    // thread.
    BoundedBody(QNetworkReply *reply, Limits limits);

    [[nodiscard]] bool tooLarge() const { return m_tooLarge; }
    [[nodiscard]] bool stalled() const { return m_stalled; }
    // The body read so far, including what is still buffered in the reply.
    [[nodiscard]] QByteArray takeBody();

    // Media requests follow at most maxRedirects redirects (Qt's default is 50).
    static void prepareMediaRequest(QNetworkRequest &request);

private:
    void readAvailable();
    void checkPace();

    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    QByteArray m_body;
    qint64 m_windowStart = 0;
    QTimer *m_watchdog = nullptr;
    bool m_tooLarge = false;
    bool m_stalled = false;
};
