#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;
class QDBusVariant;

// Whether animations should hold still. Follows the desktop's "enable animations" setting
// (org.gnome.desktop.interface enable-animations) read through the XDG desktop portal's Settings
// interface, live; LUMAVESPER_REDUCE_MOTION (1 or 0) overrides it. Without a portal, or while the
// portal has not answered, animations stay on.
class ReduceMotion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    // Follows the environment override and the session bus.
    explicit ReduceMotion(QObject *parent = nullptr);
    // override: 1 on, 0 off, -1 follow the portal that owns service on bus.
    ReduceMotion(int override, const QDBusConnection &bus,
                 const QString &service = QString::fromLatin1(portalService),
                 QObject *parent = nullptr);

    // The process's one instance, for the GUI thread; it lives as long as the application.
    [[nodiscard]] static ReduceMotion *shared();

    [[nodiscard]] bool reduceMotion() const;

    static constexpr const char *portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *portalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *settingNamespace = "org.gnome.desktop.interface";
    static constexpr const char *settingKey = "enable-animations";

Q_SIGNALS:
    void reduceMotionChanged();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void follow(const QString &owner);
    void read();
    void setAnimationsEnabled(bool enabled);

    QDBusConnection m_bus;
    QString m_service;
    int m_override = -1;
    bool m_animationsEnabled = true;
    // Bumped by every change the portal reports and every change of its owner, so an older
    // answer cannot undo a newer one.
    quint64 m_generation = 0;
    QString m_owner; // the portal's unique name, empty when there is none
    QDBusServiceWatcher *m_watcher = nullptr;
};
