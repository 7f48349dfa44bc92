/*
 * Tracks one boolean desktop setting over D-Bus and exposes its inverse as a property with a
 * change signal. Unless an override is set, an owner lookup and an owner watcher both lead into
 * follow(), which subscribes to the current owner and then calls read() for the starting value.
 * Replies and change signals meet in setAnimationsEnabled(), which emits. Each pending call
 * remembers m_generation from when it was sent, and its answer is dropped if the counter has moved
 * since.
 */
#include "platform/motion/reducemotion.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <optional>

namespace {

// The portal wraps the value in one variant (SettingChanged) or two (Read).
std::optional<bool> unwrapBool(QVariant value)
{
    // A doubly wrapped true takes two passes, a singly wrapped one takes one. Nesting deeper than
    // four stops the loop and fails the type test below.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    // Checked strictly because toBool() would also convert numbers and strings; on nullopt the
    // callers keep their current state.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

ReduceMotion::ReduceMotion(QObject *parent)
    : ReduceMotion(Settings::reduceMotionOverride(), QDBusConnection::sessionBus(),
                   QString::fromLatin1(portalService), parent)
{
}

ReduceMotion::ReduceMotion(int override, const QDBusConnection &bus, const QString &service,
                           QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_service(service)
    , m_override(override)
{
    if (m_override != -1 || !m_bus.isConnected())
        return;
    // Everything is asynchronous, so start-up never waits for the bus: the portal's owner is
    // looked up, then followed as it comes, goes or changes.
    m_watcher =
        new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
        follow(newOwner);
    });
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    lookup << m_service;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(lookup), this);
    // If the watcher reports an owner first, follow() moves the counter from 0 to 1 and this
    // lookup's reply, still holding 0, is ignored.
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        if (generation == m_generation && !reply.isError())
            follow(reply.value());
    });
}

ReduceMotion *ReduceMotion::shared()
{
    // QPointer turns null when the application deletes its child, so a later call never returns a
    // dangling pointer.
    static QPointer<ReduceMotion> instance;
    if (!instance)
        instance = new ReduceMotion(QCoreApplication::instance());
    return instance;
}

bool ReduceMotion::reduceMotion() const
{
    if (m_override != -1)
        return m_override == 1;
    return !m_animationsEnabled;
}

void ReduceMotion::follow(const QString &owner)
{
    // The lookup and the watcher can both report the same owner; the second report must not
    // subscribe or read again.
    if (owner == m_owner)
        return;
    ++m_generation;
    const QString path = QString::fromLatin1(portalPath);
    const QString interface = QString::fromLatin1(portalInterface);
    const QString member = QStringLiteral("SettingChanged");
    const char *slot = SLOT(onSettingChanged(QString, QString, QDBusVariant));
    // Must run before m_owner is overwritten, since the old name identifies the subscription to
    // remove.
    if (!m_owner.isEmpty())
        m_bus.disconnect(m_owner, path, interface, member, this, slot);
    m_owner = owner;
    if (owner.isEmpty()) {
        setAnimationsEnabled(true);
        return;
    }
    // Bound to the owner's unique name: only the portal itself is heard.
    m_bus.connect(owner, path, interface, member, this, slot);
    // Read only after subscribing, so a change made between the two steps still arrives as a
    // signal.
    read();
}

void ReduceMotion::read()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, QString::fromLatin1(portalPath),
                                                       QString::fromLatin1(portalInterface),
                                                       QStringLiteral("Read"));
    call << QString::fromLatin1(settingNamespace) << QString::fromLatin1(settingKey);
    // Never block: the answer arrives later, and until then animations stay on.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const quint64 generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (generation != m_generation || reply.isError())
            return;
        if (const auto enabled = unwrapBool(QVariant::fromValue(reply.value())))
            setAnimationsEnabled(*enabled);
    });
}

void ReduceMotion::onSettingChanged(const QString &nameSpace, const QString &key,
                                    const QDBusVariant &value)
{
    if (nameSpace != QLatin1String(settingNamespace) || key != QLatin1String(settingKey))
        return;
    const auto enabled = unwrapBool(QVariant::fromValue(value));
    if (!enabled)
        return;
    // Bumped only for a usable value, so a malformed signal does not discard a read still in
    // flight.
    ++m_generation;
    setAnimationsEnabled(*enabled);
}

void ReduceMotion::setAnimationsEnabled(bool enabled)
{
    if (enabled == m_animationsEnabled)
        return;
    m_animationsEnabled = enabled;
    // Emitted after the field is set, so a listener calling reduceMotion() sees the new value.
    Q_EMIT reduceMotionChanged();
}
