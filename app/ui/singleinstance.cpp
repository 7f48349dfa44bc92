/*
 * Lets one process own a bus name and has each later launch call that owner instead. claim() tries
 * to register the name; on success this object is exported on the bus, otherwise a blocking
 * Activate call carries platformData() to the owner. In the owner, Open and ActivateAction both
 * end in Activate, which shows the window given to setWindow().
 */
#include "app/ui/singleinstance.h"

#include "app/ui/launchactivation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QWindow>

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::NoBus;
    const QString name = QString::fromLatin1(kName);
    // Without queueing, a launch that loses does not inherit the name later, when the owner exits.
    // A failed request takes the same path below as a name already taken.
    const auto reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        bus.registerObject(QString::fromLatin1(kPath), this,
                           QDBusConnection::ExportScriptableSlots);
        return Claim::First;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.Application"),
        QStringLiteral("Activate"));
    call << platformData();
    // A first instance that is stuck must not keep this one waiting for long.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 10000);
    // An error reply and the 10-second timeout both end here as NoBus.
    return answer.type() == QDBusMessage::ReplyMessage ? Claim::Raised : Claim::NoBus;
}

QVariantMap SingleInstance::platformData()
{
    QVariantMap data;
    // An unset variable and an empty one both read as empty, so the key is left out.
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    if (const QByteArray id = qgetenv("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(id));
    return data;
}

void SingleInstance::Activate(const QVariantMap &platformData)
{
    // Null before setWindow() and once the window is destroyed; the signal below is still emitted.
    if (m_window) {
        // Clears the minimized bit alone, so a maximized window comes back maximized.
        if (m_window->windowStates() & Qt::WindowMinimized)
            m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        // On Wayland only a token the compositor gave the second launch's launcher may bring
        // the window forward; everywhere else Qt asks the window manager.
        const QByteArray token =
            platformData.value(QStringLiteral("activation-token")).toString().toUtf8();
        if (!LaunchActivation::activateWithToken(m_window, token))
            m_window->requestActivate();
    }
    Q_EMIT activated();
}

void SingleInstance::Open(const QStringList &, const QVariantMap &platformData)
{
    Activate(platformData);
}

void SingleInstance::ActivateAction(const QString &, const QVariantList &,
                                    const QVariantMap &platformData)
{
    Activate(platformData);
}
