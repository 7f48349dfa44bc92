// Feeds arbitrary bytes to the host as its standard input: framing, JSON parsing, dispatch and
// the merge, on a fresh in-memory record each time. Checks that every reply is one well-formed
// frame of a JSON object.
#include "extension/nativemessaging.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdlib>
#include <cstring>

namespace {

std::shared_ptr<MemoryKeychain> g_keychain;

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(silence);
    // No bus: posting is a no-op. No runtime directory: no lock file.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumavesper-fuzz", 1);
    unsetenv("XDG_RUNTIME_DIR");
    static QCoreApplication app(*argc, *argv);
    g_keychain = std::make_shared<MemoryKeychain>();
    SharedState::setKeychain(g_keychain);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_keychain->clear();
    size_t at = 0;
    const NativeMessaging::Source source = [&](char *buffer, qint64 want) -> qint64 {
        const size_t n = std::min(size - at, size_t(want));
        std::memcpy(buffer, data + at, n);
        at += n;
        return qint64(n);
    };
    const NativeMessaging::Sink sink = [](const QByteArray &frame) {
        quint32 length = 0;
        if (frame.size() < 4)
            std::abort();
        std::memcpy(&length, frame.constData(), 4);
        if (qsizetype(length) != frame.size() - 4
            || !QJsonDocument::fromJson(frame.mid(4)).isObject())
            std::abort();
        return true;
    };
    NativeMessaging::serve(source, sink);
    return 0;
}
