/*
 * Sends and receives named broadcasts as signals on the session bus. post() queues a signal
 * carrying the name, and flush() makes a blocking round trip to push the queue out. On the
 * receiving side, DarwinObserver owns a QObject receiver whose slot runs the callback, and
 * connectPosted() both adds and removes that subscription.
 */
#include "platform/notify/notifycenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace NotifyCenter {

void post(const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(interfaceName),
                                                     QString::fromLatin1(memberName));
    signal << name;
    bus.send(signal);
}

bool flush(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Messages leave a connection in order, so once the bus answers a later call, every
    // signal queued before it has been handed to the bus.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // A timeout comes back as an error message, not a reply, so it yields false.
    return bus.call(ping, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace NotifyCenter

class DarwinObserver::Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(DarwinObserver *owner)
        : m_owner(owner)
    {
    }

public Q_SLOTS:
    void posted(const QString &name)
    {
        // Calling an empty std::function would throw, so an observer without a callback ignores
        // the delivery.
        if (name == m_owner->m_name && m_owner->m_callback)
            m_owner->m_callback();
    }

public:
    bool registered = false;

private:
    DarwinObserver *m_owner;
};

namespace {

bool connectPosted(const QString &name, QObject *receiver, bool connect)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString path = QString::fromLatin1(NotifyCenter::objectPath);
    const QString interface = QString::fromLatin1(NotifyCenter::interfaceName);
    const QString member = QString::fromLatin1(NotifyCenter::memberName);
    // Matches on the signal's first argument, so the bus filters out other names; the empty sender
    // below accepts posts from any process.
    const QStringList match{name};
    const QString signature = QStringLiteral("s");
    return connect ? bus.connect(QString(), path, interface, member, match, signature, receiver,
                                 SLOT(posted(QString)))
                   : bus.disconnect(QString(), path, interface, member, match, signature, receiver,
                                    SLOT(posted(QString)));
}

} // namespace

DarwinObserver::DarwinObserver(QString name, std::function<void()> callback)
    : m_name(std::move(name))
    , m_callback(std::move(callback))
    , m_receiver(std::make_unique<Receiver>(this))
{
    // The outcome is kept so the destructor removes only a subscription that was made;
    // disconnecting needs the same name and receiver as here.
    m_receiver->registered = connectPosted(m_name, m_receiver.get(), true);
}

DarwinObserver::~DarwinObserver()
{
    if (m_receiver->registered)
        connectPosted(m_name, m_receiver.get(), false);
}

bool DarwinObserver::isRegistered() const
{
    return m_receiver->registered;
}

#include "notifycenter.moc"
