/*
 * Registers the native-messaging host, opens pages in the user's browser and falls back to a help
 * alert when the extensions page cannot be opened. Functions that need the browser look it up from
 * the settings at each call instead of keeping it. The state shared here is the installed alert
 * presenter, which showEnableHelp() reads when it runs. openSafariExtensionSettings() ties the
 * parts together: it registers, launches, and posts any failure text to showEnableHelp() through
 * the event loop.
 */
#include "app/session/safari.h"

#include "app/session/browserinfo.h"
#include "app/service/api.h"
#include "platform/desktop/browser.h"
#include "platform/desktop/browserinstalls.h"
#include "platform/desktop/nativehost.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QUrl>

namespace Safari {
namespace {

struct Presenter {
    AlertPresenter show;
    const void *owner = nullptr;
};

Presenter &presenter()
{
    // Local to the function, so it is built on first use, whatever the order of static
    // initialisation.
    static Presenter instance;
    return instance;
}

QString servicePage(const QString &action)
{
    QUrl url = API::base();
    if (url.isEmpty())
        return {};
    url.setPath(QStringLiteral("/safari"));
    // The action goes in as it is, so it must already be fit for a query.
    url.setQuery(QStringLiteral("action=") + action);
    return url.toString(QUrl::FullyEncoded);
}

// Takes the text by value, so the coroutine frame owns it while the alert is open and the caller
// can drop the task.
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

QString unknownExtensionsPageText()
{
    return QCoreApplication::translate(
        "Safari", "Lumavesper can\u2019t open the extensions page of this browser.");
}

void setAlertPresenter(AlertPresenter alertPresenter, const void *owner)
{
    presenter() = Presenter{std::move(alertPresenter), owner};
}

void clearAlertPresenter(const void *owner)
{
    if (presenter().owner == owner)
        presenter() = Presenter{};
}

bool hasAlertPresenter()
{
    return static_cast<bool>(presenter().show);
}

QString hostPath()
{
    // The macro holds a path relative to the executable's folder; cleanPath() folds any ".." in
    // it, so the manifests name a plain path.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/'
                           + QLatin1String(LV_HOST_FROM_BIN));
}

void registerAppBundle()
{
    // Failures are ignored: a folder that cannot be written only leaves that browser without us.
    NativeHost::install(hostPath(), Settings::extensionIds(), Settings::extensionOrigins(),
                        NativeHost::targets(Settings::manifestDirs()));
}

Unregistered unregisterAppBundle()
{
    const QList<NativeHost::Target> targets = NativeHost::everyTarget(Settings::manifestDirs());
    const QStringList launchers = BrowserInstalls::disconnectFlatpaks(BrowserInstalls::detect());
    const QList<NativeHost::RemoveResult> results = NativeHost::uninstall(targets);
    Unregistered out;
    // results[i] belongs to targets[i]. A target that was neither removed nor failed appears in
    // neither list.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString path =
            targets[i].dir + u'/' + QLatin1String(NativeHost::hostName) + QStringLiteral(".json");
        if (results[i] == NativeHost::RemoveResult::Removed)
            out.removed << path;
        else if (results[i] == NativeHost::RemoveResult::Failed)
            out.failed << path;
    }
    // The entries from disconnectFlatpaks() follow the manifest paths, so `removed` can hold more
    // than manifests.
    out.removed << launchers;
    return out;
}

void openSafariExtensionSettings()
{
    // Comes before the launch, so the manifests have been written by the time the browser starts.
    registerAppBundle();
    const std::optional<Desktop::Browser> browser = Desktop::findBrowser(Settings::browser());
    // Stays empty only when launch() reports no error; the other two branches put their own reason
    // here.
    QString failure;
    if (!browser)
        failure = Desktop::noBrowserText();
    else if (const QString page = Desktop::extensionsPage(browser->family); page.isEmpty())
        failure = unknownExtensionsPageText();
    else
        failure = Desktop::launch(*browser, page);
    QCoreApplication *app = QCoreApplication::instance();
    if (failure.isEmpty() || !app)
        return;
    // Queued, so the alert opens after this function has returned; the lambda keeps its own copy
    // of the text. Without an application object there is nothing to post to, and the failure is
    // dropped.
    QMetaObject::invokeMethod(
        app, [failure] { auto task = showEnableHelpDetached(failure); }, Qt::QueuedConnection);
}

QCoro::Task<> showEnableHelp(QString description)
{
    // Not awaited, and a failure still shows the alert.
    if (const auto browser = Desktop::findBrowser(Settings::browser()))
        (void)Desktop::launch(*browser, {});
    // A copy, so that replacing the presenter while the alert is open is harmless.
    const AlertPresenter show = presenter().show;
    if (show) {
        // Built only when an alert will be shown, because its constructor searches for the browser
        // again or uses up the search lookUpAhead() left.
        const BrowserInfo words;
        co_await show(words.enableHelpTitle(), words.enableHelpBody(description));
    }
}

void querySafariExtensionEnabled(QObject *context,
                                 std::function<void(std::optional<bool>)> completion)
{
    // With no context and no application, or with an empty completion, nothing is queued and no
    // answer comes.
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target || !completion)
        return;
    // Queued although the answer is already known, so the completion does not run inside this
    // call.
    QMetaObject::invokeMethod(
        target, [completion = std::move(completion)] { completion(std::nullopt); },
        Qt::QueuedConnection);
}

void openInSafari(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it. Text without a scheme, such
    // as "page/one", counts as relative and is dropped too.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    const std::optional<Desktop::Browser> browser = Desktop::findBrowser(Settings::browser());
    // Launch failures are not reported.
    (void)(browser ? Desktop::launch(*browser, url.toString(QUrl::FullyEncoded))
                   : Desktop::openWithDefaultHandler(url));
}

} // namespace Safari
