#pragma once

#include "platform/desktop/desktopentry.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The browser that runs the extension, and the desktop's default URL handler. The browser is a
// setting: a command line (split into program and arguments as QProcess::splitCommand does:
// blanks separate, double quotes group, a tripled double quote is a literal one; never given to
// a shell) or a desktop entry id such as "firefox.desktop" (its Exec line parsed, see
// desktopentry.h). When the setting is empty it is the user's default web browser: the desktop
// entry that the freedesktop mimeapps.list files name for x-scheme-handler/https (then http,
// then text/html).
namespace Desktop {

enum class BrowserFamily { Firefox, Chromium };

struct Browser {
    QString program;          // absolute path of the executable
    QStringList arguments;    // a command's own arguments, before the URL
    std::optional<DesktopEntry::Entry> entry;  // set when a desktop entry names the browser
    BrowserFamily family = BrowserFamily::Chromium;
};

// Alert texts for a browser that cannot be reached.
inline constexpr char16_t kNoBrowserText[] = u"No web browser was found.";
inline constexpr char16_t kNoHandlerText[] = u"No program to open web pages was found.";
// "Couldn’t start PROGRAM."
[[nodiscard]] QString cannotStartText(const QString &program);

// The browser a setting names, or none when its program is not an executable on PATH (or an
// absolute path to one) or its desktop entry is missing or unusable.
[[nodiscard]] std::optional<Browser> resolveBrowser(const QString &setting);
// The user's default web browser, or none.
[[nodiscard]] std::optional<Browser> defaultWebBrowser();
// resolveBrowser(setting) when the setting is not empty, otherwise defaultWebBrowser().
[[nodiscard]] std::optional<Browser> findBrowser(const QString &setting);

// Firefox family when the text names one (firefox, librewolf, iceweasel, waterfox, floorp);
// otherwise Chromium family, which most other browsers are.
[[nodiscard]] BrowserFamily familyOf(const QString &text);
// The browser's own extensions page: about:addons or chrome://extensions/.
[[nodiscard]] QString extensionsPage(BrowserFamily family);

// Program and arguments that open url (or only start the browser when url is empty).
[[nodiscard]] QStringList commandLine(const Browser &browser, const QString &url);

// Starts the browser detached, its output discarded. Empty on success, else the reason.
[[nodiscard]] QString launch(const Browser &browser, const QString &url);
// Opens url with xdg-open, or with "gio open" when there is no xdg-open. Empty on success, else
// the reason.
[[nodiscard]] QString openWithDefaultHandler(const QUrl &url);

} // namespace Desktop
