#include "app/ui/launchactivation.h"

#include "platform/desktop/activation.h"
#include "platform/desktop/browser.h"
#include "platform/desktop/waylandactivation.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputEvent>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

namespace {

// The compositor answers within a round trip; a stuck one must not hold the window up for long.
constexpr int tokenWaitMs = 500;

QPlatformNativeInterface *native()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        ? QGuiApplication::platformNativeInterface()
        : nullptr;
}

wl_display *waylandDisplay(QPlatformNativeInterface *native)
{
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

wl_surface *surfaceOf(QPlatformNativeInterface *native, QWindow *window)
{
    return native && window && window->handle()
        ? static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window))
        : nullptr;
}

// Startup ids are one word of printable ASCII: anything else in a program's name goes.
QByteArray idWord(const QString &text)
{
    QByteArray word;
    for (const QChar c : text) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'-' && c != u'_')
            word += char(c.unicode());
    }
    return word.isEmpty() ? QByteArrayLiteral("browser") : word;
}

} // namespace

LaunchActivation::LaunchActivation(QGuiApplication &app)
    : QObject(&app)
    , m_x11(QGuiApplication::platformName() == QLatin1String("xcb"))
    , m_wayland(native() != nullptr)
{
    app.installEventFilter(this);
    Desktop::setActivationSource([this](const QString &program) {
        Desktop::Activation activation;
        activation.startupId = startupId(program);
        activation.token = activationToken();
        return activation;
    });
    // Links in the screens open through Qt.openUrlExternally: through the same launch as the
    // app's other pages, so the browser gets the startup id too (Qt's own way passes none).
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

void LaunchActivation::openUrl(const QUrl &url)
{
    (void)Desktop::openWithDefaultHandler(url);
}

LaunchActivation::~LaunchActivation()
{
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
    Desktop::setActivationSource({});
}

QByteArray LaunchActivation::startupId(const QString &program)
{
    if (!m_x11)
        return {};
    // With no input in our windows yet (a press through the accessibility bus, say), the user
    // acted now: the X server's current time, which Qt reads as toolkits do, from a zero-length
    // property change on its own window.
    quint64 time = m_userTime;
    if (time == 0) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            time = reinterpret_cast<quintptr>(
                QGuiApplication::platformNativeInterface()->nativeResourceForScreen("gettimestamp",
                                                                                    screen));
        }
    }
    if (time == 0)
        return {};
    return QByteArrayLiteral("lumavesper-") + QByteArray::number(QCoreApplication::applicationPid())
        + '-' + idWord(QSysInfo::machineHostName()) + '-'
        + idWord(QFileInfo(program).completeBaseName()) + '-' + QByteArray::number(++m_sequence)
        + "_TIME" + QByteArray::number(time);
}

QByteArray LaunchActivation::activationToken()
{
    QPlatformNativeInterface *nativeInterface = m_wayland ? native() : nullptr;
    wl_display *display = waylandDisplay(nativeInterface);
    if (!display)
        return {};
    Desktop::WaylandActivation compositor(display, tokenWaitMs);
    if (!compositor.available())
        return {};
    // Qt's seat and its serial, which it keeps for the last enter, key, button or touch.
    wl_seat *seat = nullptr;
    std::uint32_t serial = 0;
    if (compositor.hasSeat()) {
        seat = static_cast<wl_seat *>(nativeInterface->nativeResourceForIntegration("wl_seat"));
        serial = static_cast<std::uint32_t>(
            reinterpret_cast<quintptr>(nativeInterface->nativeResourceForIntegration("serial")));
    }
    QWindow *window = QGuiApplication::focusWindow();
    if (!window) {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    return compositor.requestToken(surfaceOf(nativeInterface, window), seat, serial,
                                   QGuiApplication::desktopFileName().toUtf8());
}

bool LaunchActivation::activateWithToken(QWindow *window, const QByteArray &token)
{
    QPlatformNativeInterface *nativeInterface = native();
    if (!nativeInterface || token.isEmpty())
        return false;
    wl_display *display = waylandDisplay(nativeInterface);
    wl_surface *surface = surfaceOf(nativeInterface, window);
    if (!display || !surface)
        return false;
    Desktop::WaylandActivation compositor(display, tokenWaitMs);
    return compositor.activate(token, surface);
}

bool LaunchActivation::eventFilter(QObject *watched, QEvent *event)
{
    // On X11, Qt stamps input events with the server's time of the event.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        // The latest, not the largest: the server's clock wraps round after 49 days.
        if (const quint64 time = static_cast<QInputEvent *>(event)->timestamp())
            m_userTime = time;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
