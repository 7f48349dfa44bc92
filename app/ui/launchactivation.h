#pragma once

#include <QObject>
#include <QUrl>

class QGuiApplication;
class QWindow;

// Gives the programs the app starts (the browser, the default URL handler) what lets their
// window come to the front: on X11 a startup-notification id stamped with the X server time of
// the user's last key or button press in our windows, which the window manager compares with
// its own record of the user's activity; on Wayland an activation token the compositor issues
// for the serial of that input. Installed once on the application.
class LaunchActivation : public QObject
{
    Q_OBJECT

public:
    explicit LaunchActivation(QGuiApplication &app);
    ~LaunchActivation() override;

    // "lumavesper-PID-HOST-PROGRAM-N_TIMEt" with the time of the user's last input (the
    // server's current time before any), or empty off X11.
    [[nodiscard]] QByteArray startupId(const QString &program);

    // A fresh token from the compositor, or empty off Wayland or when it gives none. Waits for
    // the compositor's answer, briefly.
    [[nodiscard]] QByteArray activationToken();

    // Brings the window to the front with a token another program was given (Wayland's
    // xdg_activation_v1); false when this cannot be done here.
    static bool activateWithToken(QWindow *window, const QByteArray &token);

    // The application's handler of http and https links (QDesktopServices).
    Q_INVOKABLE void openUrl(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_x11 = false;
    bool m_wayland = false;
    quint64 m_userTime = 0;
    int m_sequence = 0;
};
