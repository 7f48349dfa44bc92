// Test helper: notifypost NAME [COUNT] — posts NAME COUNT times, flushes and exits at once, as the
// host does.
#include "platform/notify/notifycenter.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const int count = args.size() > 2 ? args.at(2).toInt() : 1;
    for (int i = 0; i < count; ++i)
        NotifyCenter::post(args.at(1));
    return NotifyCenter::flush() ? 0 : 1;
}
