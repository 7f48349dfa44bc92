// lumavesper-extension: the native-messaging host a browser starts for the extension. The
// browser's arguments (the caller's origin, or a manifest path and an extension id) are ignored.
// Standard output carries frames only; nothing is ever printed there but the answer to --help or
// --version from a person at a terminal. Failures go to standard error only when asked
// (--verbose at a terminal, LUMAVESPER_HOST_VERBOSE=1 from a browser).
#include "extension/commandline.h"
#include "extension/nativemessaging.h"
#include "platform/logging.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>

#include <glib.h>

#include <csignal>
#include <memory>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

GLogWriterOutput silenceGLib(GLogLevelFlags, const GLogField *, gsize, gpointer)
{
    return G_LOG_WRITER_HANDLED;
}

void silenceGLibHandler(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

} // namespace

int main(int argc, char *argv[])
{
    if (HostCommandLine::verbose(argc, argv)) {
        Logging::enableAll();
    } else {
        // Qt and GLib (under libsecret) would otherwise write warnings to standard error.
        qInstallMessageHandler(silence);
        g_log_set_writer_func(silenceGLib, nullptr, nullptr);
        g_log_set_default_handler(silenceGLibHandler, nullptr);
    }
    // A browser that closes its end mid-reply makes write fail; that ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (HostCommandLine::answer(QCoreApplication::arguments()))
        return 0;
    // The store's connection and its session are made while the message is read, parsed and the
    // record's lock taken; the record itself is read only under the lock.
    const std::shared_ptr<void> prepared = SharedState::keychain()->prepare();
    NativeMessaging::serve(NativeMessaging::fdSource(0), NativeMessaging::fdSink(1));
    return 0;
}
