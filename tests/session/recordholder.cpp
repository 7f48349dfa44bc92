// Test helper: recordholder KEY — a slow writer. Takes the shared record's lock, loads the record,
// prints "held", waits for a line on standard input, then adds KEY: 1 to what it loaded, saves
// and exits (releasing the lock). Exit status 3: no lock.
#include "shared-state/sharedstate.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    const SharedState::Lock lock;
    if (!lock.isHeld())
        return 3;
    SharedState::Record record = SharedState::load();
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    record.insert(app.arguments().at(1), 1);
    return SharedState::save(record) == KeychainStatus::Success ? 0 : 5;
}
