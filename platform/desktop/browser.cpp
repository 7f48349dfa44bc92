#include "platform/desktop/browser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

namespace Desktop {
namespace {

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

std::optional<Browser> fromAppInfo(GAppInfo *info)
{
    if (!info)
        return std::nullopt;
    Browser browser;
    browser.app = std::shared_ptr<GAppInfo>(info, [](GAppInfo *p) { g_object_unref(p); });
    browser.id = fromUtf8(g_app_info_get_id(info));
    browser.name = fromUtf8(g_app_info_get_name(info));
    browser.executable = fromUtf8(g_app_info_get_executable(info));
    browser.family = familyOf(browser.executable, browser.id);
    return browser;
}

Browsers::Family familyIn(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *marker : {"firefox", "librewolf", "iceweasel", "waterfox", "floorp", "icecat"}) {
        if (lower.contains(QLatin1String(marker)))
            return Browsers::Family::Firefox;
    }
    for (const char *marker : {"chromium", "chrome", "brave", "vivaldi", "microsoft-edge", "msedge",
                               "opera", "thorium", "yandex-browser"}) {
        if (lower.contains(QLatin1String(marker)))
            return Browsers::Family::Chromium;
    }
    return Browsers::Family::Unknown;
}

// Closes the descriptor when the launch is done; the child got its own copies.
struct DevNull {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ~DevNull()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString launchApp(const Browser &browser, const QString &url)
{
    const QByteArray uri = url.toUtf8();
    GList *uris = url.isEmpty() ? nullptr : g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *error = nullptr;
    gboolean ok = FALSE;
    if (G_IS_DESKTOP_APP_INFO(browser.app.get())) {
        // The same launch as g_app_info_launch_uris, with the browser's output kept off ours.
        const DevNull null;
        ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(browser.app.get()), uris, nullptr, G_SPAWN_SEARCH_PATH, nullptr,
            nullptr, nullptr, nullptr, null.fd, null.fd, null.fd, &error);
    } else {
        ok = g_app_info_launch_uris(browser.app.get(), uris, nullptr, &error);
    }
    g_list_free(uris);
    g_clear_error(&error);
    if (ok)
        return {};
    return cannotStartText(browser.name.isEmpty() ? QFileInfo(browser.executable).fileName()
                                                  : browser.name);
}

QString launchCommand(const Browser &browser, const QString &url)
{
    QProcess process;
    process.setProgram(browser.executable);
    process.setArguments(url.isEmpty() ? browser.arguments : browser.arguments + QStringList{url});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return cannotStartText(QFileInfo(browser.executable).fileName());
    return {};
}

} // namespace

QString noBrowserText()
{
    return QCoreApplication::translate("Desktop", "No web browser was found.");
}

QString noHandlerText()
{
    return QCoreApplication::translate("Desktop", "No program to open web pages was found.");
}

QString cannotStartText(const QString &program)
{
    return QCoreApplication::translate("Desktop", "Couldn\u2019t start %1.").arg(program);
}

Browsers::Family familyOf(const QString &executable, const QString &id)
{
    const Browsers::Family family = familyIn(QFileInfo(executable).fileName());
    if (family != Browsers::Family::Unknown || id.isEmpty())
        return family;
    return familyIn(id);
}

QString extensionsPage(Browsers::Family family)
{
    switch (family) {
    case Browsers::Family::Firefox:
        return QStringLiteral("about:addons");
    case Browsers::Family::Chromium:
        return QStringLiteral("chrome://extensions/");
    case Browsers::Family::Unknown:
        break;
    }
    return {};
}

std::optional<Browser> resolveBrowser(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    if (text.endsWith(u".desktop")) {
        // An id is a name, not a path.
        if (text.contains(u'/'))
            return std::nullopt;
        return fromAppInfo(G_APP_INFO(g_desktop_app_info_new(text.toUtf8().constData())));
    }

    const QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return std::nullopt;
    Browser browser;
    browser.executable = QStandardPaths::findExecutable(words.first());
    if (browser.executable.isEmpty())
        return std::nullopt;
    browser.arguments = words.mid(1);
    browser.family = familyOf(browser.executable);
    return browser;
}

std::optional<Browser> defaultWebBrowser()
{
    return fromAppInfo(g_app_info_get_default_for_uri_scheme("https"));
}

std::optional<Browser> findBrowser(const QString &setting)
{
    if (!setting.trimmed().isEmpty())
        return resolveBrowser(setting);
    return defaultWebBrowser();
}

QString launch(const Browser &browser, const QString &url)
{
    return browser.app ? launchApp(browser, url) : launchCommand(browser, url);
}

QString openWithDefaultHandler(const QUrl &url)
{
    GError *error = nullptr;
    if (g_app_info_launch_default_for_uri(url.toString(QUrl::FullyEncoded).toUtf8().constData(),
                                          nullptr, &error))
        return {};
    // No handler at all comes as an I/O error; anything else is the handler failing to start.
    QString reason = error && error->domain != G_IO_ERROR ? fromUtf8(error->message)
                                                          : noHandlerText();
    g_clear_error(&error);
    return reason;
}

} // namespace Desktop
