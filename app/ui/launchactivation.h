#pragma once

#include <QObject>
#include <QUrl>

class QGuiApplication;

// Gives the programs the app starts (the browser, the default URL handler) what lets their
// window come to the front: on X11 a startup-notification id stamped with the X server time of
// the user's last key or button press in our windows, which the window manager compares with
// its own record of the user's activity. Installed once on the application.
class LaunchActivation : public QObject
{
    Q_OBJECT

public:
    explicit LaunchActivation(QGuiApplication &app);
    ~LaunchActivation() override;

    // "lumavesper-PID-HOST-PROGRAM-N_TIMEt", or empty before any input or off X11.
    [[nodiscard]] QByteArray startupId(const QString &program);

    // The application's handler of http and https links (QDesktopServices).
    Q_INVOKABLE void openUrl(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_x11 = false;
    quint64 m_userTime = 0;
    int m_sequence = 0;
};
