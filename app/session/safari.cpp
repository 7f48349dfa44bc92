#include "app/session/safari.h"

#include "app/service/api.h"
#include "platform/desktop/browser.h"
#include "platform/desktop/nativehost.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

namespace Safari {
namespace {

AlertPresenter &presenter()
{
    static AlertPresenter instance;
    return instance;
}

QString servicePage(const QString &action)
{
    QUrl url = API::base();
    if (url.isEmpty())
        return {};
    url.setPath(QStringLiteral("/safari"));
    url.setQuery(QStringLiteral("action=") + action);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<> showEnableHelpDetached(QString description)
{
    co_await showEnableHelp(std::move(description));
}

} // namespace

QString chartPageURL()
{
    return servicePage(QStringLiteral("chart"));
}

QString mediaPageURL()
{
    return servicePage(QStringLiteral("media"));
}

QString enableHelpBody(const QString &description)
{
    return QStringLiteral("In Safari: Settings (\u2318,) \u2192 Extensions \u2192 tick Lumavesper.\n\n"
                          "If Lumavesper isn\u2019t in the list, quit Safari and open it again, or "
                          "move this app into Applications.\n\n(")
        + description + u')';
}

void setAlertPresenter(AlertPresenter alertPresenter)
{
    presenter() = std::move(alertPresenter);
}

bool hasAlertPresenter()
{
    return static_cast<bool>(presenter());
}

QString hostPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumavesper-extension");
}

void registerAppBundle()
{
    // Failures are ignored: a folder that cannot be written only leaves that browser without us.
    NativeHost::install(hostPath(), Settings::extensionIds(), Settings::extensionOrigins(),
                        NativeHost::targets(Settings::manifestDirs()));
}

void openSafariExtensionSettings()
{
    registerAppBundle();
    const std::optional<Desktop::Browser> browser = Desktop::findBrowser(Settings::browser());
    const QString failure = browser
        ? Desktop::launch(*browser, Desktop::extensionsPage(browser->family))
        : QString::fromUtf16(Desktop::kNoBrowserText);
    QCoreApplication *app = QCoreApplication::instance();
    if (failure.isEmpty() || !app)
        return;
    QMetaObject::invokeMethod(
        app, [failure] { auto task = showEnableHelpDetached(failure); },
        Qt::QueuedConnection);
}

QCoro::Task<> showEnableHelp(QString description)
{
    // Not awaited, and a failure still shows the alert.
    if (const auto browser = Desktop::findBrowser(Settings::browser()))
        (void)Desktop::launch(*browser, {});
    // A copy, so that replacing the presenter while the alert is open is harmless.
    const AlertPresenter show = presenter();
    if (show)
        co_await show(QString::fromUtf16(kEnableHelpTitle), enableHelpBody(description));
}

void querySafariExtensionEnabled(QObject *context, std::function<void(std::optional<bool>)> completion)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target || !completion)
        return;
    QMetaObject::invokeMethod(
        target, [completion = std::move(completion)] { completion(std::nullopt); },
        Qt::QueuedConnection);
}

void openInSafari(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    const std::optional<Desktop::Browser> browser = Desktop::findBrowser(Settings::browser());
    // Launch failures are not reported.
    (void)(browser ? Desktop::launch(*browser, url.toString(QUrl::FullyEncoded))
                   : Desktop::openWithDefaultHandler(url));
}

} // namespace Safari
