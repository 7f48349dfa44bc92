#pragma once

#include <QString>

#include <functional>
#include <memory>

// Per-user, cross-process, payload-free broadcast by name over the D-Bus session bus: a post is
// the signal com.lumavesper.Notify.Posted on /com/lumavesper/Notify with the name as its one
// string argument. Without a session bus, posting does nothing and observers receive nothing.
namespace NotifyCenter {

inline constexpr char objectPath[] = "/com/lumavesper/Notify";
inline constexpr char interfaceName[] = "com.lumavesper.Notify";
inline constexpr char memberName[] = "Posted";

// Queues the broadcast and returns at once; never blocks.
void post(const QString &name);

// Waits (at most timeoutMs) until everything posted so far has left this process. A short-lived
// poster calls it before exiting so its signal is not lost. Returns false on timeout or no bus.
bool flush(int timeoutMs = 1000);

} // namespace NotifyCenter

// Observes one notification name: registers when created, unregisters when destroyed, so no
// delivery reaches a destroyed observer. The callback runs once per delivery, on whatever thread
// the delivery arrives (today the thread that created the observer, from its event loop); it
// should only schedule work. Create and destroy it on one thread that runs an event loop.
class DarwinObserver
{
public:
    DarwinObserver(QString name, std::function<void()> callback);
    ~DarwinObserver();

    DarwinObserver(const DarwinObserver &) = delete;
    DarwinObserver &operator=(const DarwinObserver &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }
    // False when there was no session bus to register on.
    [[nodiscard]] bool isRegistered() const;

private:
    class Receiver;

    QString m_name;
    std::function<void()> m_callback;
    std::unique_ptr<Receiver> m_receiver;
};
