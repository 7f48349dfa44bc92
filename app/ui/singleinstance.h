#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWindow>

// One app per user: the first process owns the app's id on the session bus and serves the
// desktop's org.freedesktop.Application there (the desktop entry is D-Bus activatable); a later
// launch asks it to come to the front, handing on its activation token, and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // The bus name, the desktop entry's id.
    static constexpr const char *kName = "com.lumavesper.app";
    static constexpr const char *kPath = "/com/lumavesper/app";

    enum class Claim { First, Raised, NoBus };
    // Takes the name, or asks its owner to show its window. NoBus: no session bus (or the owner
    // did not answer), the app runs on its own.
    [[nodiscard]] Claim claim();

    // The window Activate brings to the front.
    void setWindow(QWindow *window) { m_window = window; }

    // The token a launcher gave this process: XDG_ACTIVATION_TOKEN (Wayland) or
    // DESKTOP_STARTUP_ID (X11).
    [[nodiscard]] static QVariantMap platformData();

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &action, const QVariantList &parameter,
                                     const QVariantMap &platformData);

Q_SIGNALS:
    // Activate arrived (for tests).
    void activated();

private:
    QPointer<QWindow> m_window;
};
