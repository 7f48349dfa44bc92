#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

// Browser native-messaging framing: each message is a 32-bit native-order length followed by
// that many bytes of UTF-8 JSON; replies are framed the same way.
namespace NativeMessaging {

// Frames longer than this are skipped without being held in memory.
inline constexpr quint32 maxFrameLength = 64u * 1024u * 1024u;

// Reads up to `size` bytes into `buffer`; returns the count, 0 at end of input, -1 on error.
using Source = std::function<qint64(char *buffer, qint64 size)>;
// Writes all of `data`; returns false when the output is gone.
using Sink = std::function<bool(const QByteArray &data)>;

enum class FrameStatus {
    Complete,  // a frame was read into the payload
    Oversized, // a frame over the limit was read and dropped
    End,       // end of input, a read error, or a frame cut short
};

[[nodiscard]] FrameStatus readFrame(const Source &source, QByteArray *payload);
[[nodiscard]] QByteArray frame(const QJsonObject &reply);

// The message a payload carries: its JSON object, or an empty object when the payload is not
// JSON or its top level is not an object.
[[nodiscard]] QJsonObject parseMessage(const QByteArray &payload);

// Answers every frame of the input with exactly one reply, in order, until the input ends.
// Returns false when the output went away first.
bool serve(const Source &source, const Sink &sink);

// Reading and writing file descriptors, retrying interrupted and partial transfers.
[[nodiscard]] Source fdSource(int fd);
[[nodiscard]] Sink fdSink(int fd);

} // namespace NativeMessaging
