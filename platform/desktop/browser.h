#pragma once

#include "platform/browserfamily.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// GLib's own name for the struct behind GAppInfo, declared here so that users need no GIO headers.
struct _GAppInfo; // NOLINT(bugprone-reserved-identifier)

// The browser that runs the extension, and the desktop's default URL handler, through GIO. The
// browser is a setting: a desktop entry id such as "firefox-esr.desktop" (GIO finds and reads it
// in the XDG data dirs and expands every Exec field code), or a command line (split as
// QProcess::splitCommand does, never given to a shell; the URL follows as one argument). An empty
// setting means the desktop's default web browser: the application GIO names for https URLs,
// which is what `xdg-settings set default-web-browser` chooses.
namespace Desktop {

struct Browser {
    QString id;            // the desktop entry id; empty for a command
    QString name;          // the entry's Name in the user's language; empty for a command
    QString executable;    // the program: the entry's executable or the command's full path
    QStringList arguments; // a command's own arguments, before the URL
    Browsers::Family family = Browsers::Family::Unknown;
    std::shared_ptr<_GAppInfo> app; // the entry; null for a command
};

// The reasons a browser cannot be reached, shown in the help alert.
[[nodiscard]] QString noBrowserText(); // "No web browser was found."
[[nodiscard]] QString noHandlerText(); // "No program to open web pages was found."
[[nodiscard]] QString cannotStartText(const QString &program); // "Couldn’t start PROGRAM."

// The browser a setting names, or none when the desktop entry is missing, hidden or unusable
// (GIO refuses entries whose program is not installed), or the command's program is not an
// executable on PATH (or an absolute path to one).
[[nodiscard]] std::optional<Browser> resolveBrowser(const QString &setting);
// The desktop's default web browser, or none.
[[nodiscard]] std::optional<Browser> defaultWebBrowser();
// resolveBrowser(setting) when the setting is not empty, otherwise defaultWebBrowser(). A setting
// that names nothing usable does not fall back to the default.
[[nodiscard]] std::optional<Browser> findBrowser(const QString &setting);

// The family of a program (its file name), else of a desktop entry id, for entries that start
// the browser through a wrapper such as flatpak ("org.mozilla.firefox.desktop").
[[nodiscard]] Browsers::Family familyOf(const QString &executable, const QString &id = {});
// The browser's own extensions page: about:addons, chrome://extensions/, empty when unknown.
[[nodiscard]] QString extensionsPage(Browsers::Family family);

// Starts the browser detached with url (only the browser when url is empty), its output
// discarded. Empty on success, else the reason.
[[nodiscard]] QString launch(const Browser &browser, const QString &url);
// Opens url with the desktop's default handler for it. Empty on success, else the reason.
[[nodiscard]] QString openWithDefaultHandler(const QUrl &url);

} // namespace Desktop
