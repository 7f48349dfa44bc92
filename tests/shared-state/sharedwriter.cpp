// Test helper: sharedwriter KEY ROUNDS — ROUNDS times, under the shared record's lock, loads the
// record, adds 1 to the number under KEY and saves it.
#include "shared-state/sharedstate.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString &key = args.at(1);
    const int rounds = args.at(2).toInt();
    for (int i = 0; i < rounds; ++i) {
        // Waits long: this shows that the lock keeps every writer's keys, not how fast it is.
        SharedState::Lock lock(30000);
        if (!lock.isHeld())
            return 3;
        SharedState::Record record = SharedState::load();
        if (record.loadFailed())
            return 4;
        record.insert(key, record.value(key).toInt() + 1);
        SharedState::save(record);
    }
    return 0;
}
