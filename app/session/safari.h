#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The few ways the app reaches the browser that runs the extension ("Safari" in the product's
// words) and the desktop. Free functions without state, called on the GUI thread:
// - registerAppBundle writes this user's native-messaging host manifests (platform/desktop/
//   nativehost.h), naming the host installed with the running app;
// - openSafariExtensionSettings opens the browser's own extensions page; when no browser is
//   found or it cannot be started, the help alert explains what to do;
// - openInSafari opens a page with the browser, else with the desktop's default URL handler.
// The browser is Settings::browser() (a command or a desktop entry id), by default the user's
// default web browser (platform/desktop/browser.h).
namespace Safari {

// The bundle identifier of the extension deliverable.
inline constexpr char extensionIdentifier[] = "com.lumavesper.app.Extension";

// The service origin followed by "/safari?action=chart" and "/safari?action=media"; empty when
// the service origin is not usable.
[[nodiscard]] QString chartPageURL();
[[nodiscard]] QString mediaPageURL();

// Shows a modal alert with one default button; the task finishes when the user closes it. The
// app installs one; with none installed, alerts are not shown. owner tells presenters apart:
// clearAlertPresenter(owner) removes the presenter only while it is still that owner's, so an
// owner that goes away cannot remove its successor.
using AlertPresenter = std::function<QCoro::Task<>(QString title, QString body)>;
void setAlertPresenter(AlertPresenter presenter, const void *owner = nullptr);
void clearAlertPresenter(const void *owner);
[[nodiscard]] bool hasAlertPresenter();

// The host executable the manifests name: libexec/lumavesper/lumavesper-extension beside the
// running app's bin folder, in the build and the install tree alike.
[[nodiscard]] QString hostPath();

// Writes the manifests of every browser family folder that needs one; a file is rewritten only
// when its content differs. Failures are ignored.
void registerAppBundle();

// Takes out again the manifests that registerAppBundle writes (lumavesper --unregister);
// files of that name that are not this host's manifest stay.
struct Unregistered {
    QStringList removed; // the manifests taken out
    QStringList failed;  // the manifests that could not be removed
};
Unregistered unregisterAppBundle();

// registerAppBundle, then the browser's extensions page. Returns at once; a failure (no
// browser, a browser that cannot start, or one whose extensions page is not known) reaches
// showEnableHelp from the event loop.
void openSafariExtensionSettings();

// Starts the browser when one is found (not awaited), then shows the help alert, in the words of
// BrowserInfo (app/session/browserinfo.h), with the failure's description; finishes when the
// alert is closed.
QCoro::Task<> showEnableHelp(QString description);
// The reason given when the browser's family, and so its extensions page, is not known.
[[nodiscard]] QString unknownExtensionsPageText();

// Answers later, from the event loop of context's thread (the application object when context is
// null), and never when context is destroyed first. No Linux browser tells other programs
// whether an extension is enabled, so the answer is always none.
void querySafariExtensionEnabled(QObject *context,
                                 std::function<void(std::optional<bool>)> completion);

// Opens url with the browser, else with the desktop's default handler. Text that is not a valid
// absolute URL does nothing; launch failures are ignored.
void openInSafari(const QString &url);

} // namespace Safari
