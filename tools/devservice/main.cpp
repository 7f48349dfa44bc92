// The local service for demos and tests. Prints "listening on http://127.0.0.1:PORT" first,
// then one line per sign-in code it "e-mails". Never prints tokens.
// Usage: lumavesper-devservice [--port N] [--media DIR] [--test-routes]

#include "tools/devservice/devservice.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = 0;
    QString media = QStringLiteral(LV_DEVSERVICE_MEDIA_DIR);
    bool testRoutes = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == u"--port" && i + 1 < args.size())
            port = args[++i].toInt(&ok);
        else if (args[i] == u"--media" && i + 1 < args.size())
            media = args[++i];
        else if (args[i] == u"--test-routes")
            testRoutes = true;
        else
            ok = false;
        if (!ok || port < 0 || port > 65535) {
            std::fputs("usage: lumavesper-devservice [--port N] [--media DIR] [--test-routes]\n",
                       stderr);
            return 2;
        }
    }
    DevService service(media, testRoutes);
    const int bound = service.bind(port);
    if (bound < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    return service.listen() ? 0 : 1;
}
