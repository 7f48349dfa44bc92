#pragma once

#include <QDBusMetaType>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>

// A stand-in for the desktop portal's Settings interface on its own connection to the session
// bus: it answers Read for one boolean setting and emits SettingChanged when it changes.
class FakePortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortalSettings(QObject *parent)
        : QObject(parent)
    {
    }

    QString nameSpace = QStringLiteral("org.gnome.desktop.interface");
    QString key = QStringLiteral("enable-animations");
    QVariant value = true;
    int reads = 0;

public Q_SLOTS:
    // Like the real portal, Read wraps the value in a second variant.
    QDBusVariant Read(const QString &ns, const QString &k)
    {
        ++reads;
        if (ns != nameSpace || k != key) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &ns, const QString &k, const QDBusVariant &v);
};

// Serves under a name of this process's own (serviceName()), so tests running side by side on
// one bus, and anything following the real portal's name, never hear it.
class FakePortal : public QObject
{
    Q_OBJECT

public:
    [[nodiscard]] static QString serviceName()
    {
        return QStringLiteral("com.lumavesper.test.Portal.p%1")
            .arg(QCoreApplication::applicationPid());
    }

    explicit FakePortal(bool animationsEnabled, QObject *parent = nullptr)
        : QObject(parent)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-portal-%1").arg(++s_count)))
    {
        qRegisterMetaType<QDBusVariant>();
        m_settings = new FakePortalSettings(this);
        m_settings->value = animationsEnabled;
    }
    ~FakePortal() override
    {
        stop();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // Without claimName it only serves the object, as another program on the bus could.
    [[nodiscard]] bool start(bool claimName = true)
    {
        if (!claimName)
            return m_bus.isConnected()
                && m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                        m_settings, QDBusConnection::ExportAllSignals);
        return m_bus.isConnected()
            && m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_settings,
                                    QDBusConnection::ExportAllSlots
                                        | QDBusConnection::ExportAllSignals)
            && m_bus.registerService(serviceName());
    }
    void stop()
    {
        if (!m_bus.isConnected())
            return;
        m_bus.unregisterService(serviceName());
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }

    // Changes the stored value and announces it, as the portal does when the desktop changes.
    void change(const QString &ns, const QString &key, const QVariant &value)
    {
        if (ns == m_settings->nameSpace && key == m_settings->key)
            m_settings->value = value;
        Q_EMIT m_settings->SettingChanged(ns, key, QDBusVariant(value));
    }
    void setAnimationsEnabled(bool enabled)
    {
        change(m_settings->nameSpace, m_settings->key, enabled);
    }

    [[nodiscard]] int reads() const { return m_settings->reads; }
    [[nodiscard]] FakePortalSettings *settings() const { return m_settings; }

private:
    static inline int s_count = 0;
    QDBusConnection m_bus;
    FakePortalSettings *m_settings = nullptr;
};
