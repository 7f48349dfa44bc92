#pragma once

#include <QByteArray>
#include <QtEndian>

// One native message as a browser writes it to the host: a 32-bit length in the machine's own
// byte order, then the JSON.
inline QByteArray nativeMessageFrame(const QByteArray &json)
{
    const quint32 length = quint32(json.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    qToUnaligned(length, frame.data());
    return frame + json;
}
