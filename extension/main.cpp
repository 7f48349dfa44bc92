// lumavesper-extension: the native-messaging host a browser starts for the extension. The
// browser's arguments (the caller's origin, or a manifest path and an extension id) are ignored.
// Standard output carries frames only; nothing is ever printed or logged.
#include "extension/nativemessaging.h"

#include <QCoreApplication>

#include <csignal>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(silence);
    // A browser that closes its end mid-reply makes write fail; that ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    NativeMessaging::serve(NativeMessaging::fdSource(0), NativeMessaging::fdSink(1));
    return 0;
}
