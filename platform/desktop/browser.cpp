#include "platform/desktop/browser.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Desktop {
namespace {

QString startDetached(const QStringList &line)
{
    if (line.isEmpty())
        return QString::fromUtf16(kNoBrowserText);
    QProcess process;
    process.setProgram(line.first());
    process.setArguments(line.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return cannotStartText(QFileInfo(line.first()).fileName());
    return {};
}

// The ids that one mimeapps.list names as the default for type, in order.
QStringList defaultsIn(const QString &path, const QString &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inDefaults = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inDefaults = line == u"[Default Applications]";
            continue;
        }
        if (!inDefaults)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == type)
            return line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QStringList mimeappsFiles()
{
    QStringList names;
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        names << desktop.trimmed().toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");

    QStringList files;
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::ApplicationsLocation}) {
        for (const QString &dir : QStandardPaths::standardLocations(location)) {
            for (const QString &name : names) {
                const QString path = dir + u'/' + name;
                if (QFileInfo::exists(path))
                    files << path;
            }
        }
    }
    return files;
}

} // namespace

QString cannotStartText(const QString &program)
{
    return QStringLiteral("Couldn\u2019t start %1.").arg(program);
}

BrowserFamily familyOf(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *marker : {"firefox", "librewolf", "iceweasel", "waterfox", "floorp"}) {
        if (lower.contains(QLatin1String(marker)))
            return BrowserFamily::Firefox;
    }
    return BrowserFamily::Chromium;
}

QString extensionsPage(BrowserFamily family)
{
    return family == BrowserFamily::Firefox ? QStringLiteral("about:addons")
                                            : QStringLiteral("chrome://extensions/");
}

std::optional<Browser> resolveBrowser(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    Browser browser;
    QStringList words;
    if (DesktopEntry::isEntryId(text)) {
        const QString path = DesktopEntry::locate(text);
        if (path.isEmpty())
            return std::nullopt;
        browser.entry = DesktopEntry::read(path);
        if (!browser.entry)
            return std::nullopt;
        const auto split = DesktopEntry::splitExec(browser.entry->exec);
        if (!split)
            return std::nullopt;
        words = *split;
        browser.family = familyOf(text + u' ' + browser.entry->name + u' ' + words.first());
    } else {
        words = QProcess::splitCommand(text);
        if (words.isEmpty())
            return std::nullopt;
        browser.arguments = words.mid(1);
        browser.family = familyOf(text);
    }
    browser.program = QStandardPaths::findExecutable(words.first());
    if (browser.program.isEmpty())
        return std::nullopt;
    return browser;
}

std::optional<Browser> defaultWebBrowser()
{
    const QStringList files = mimeappsFiles();
    for (const char *type : {"x-scheme-handler/https", "x-scheme-handler/http", "text/html"}) {
        for (const QString &file : files) {
            for (const QString &id : defaultsIn(file, QLatin1String(type))) {
                if (auto browser = resolveBrowser(id.trimmed()))
                    return browser;
            }
        }
    }
    return std::nullopt;
}

std::optional<Browser> findBrowser(const QString &setting)
{
    if (!setting.trimmed().isEmpty())
        return resolveBrowser(setting);
    return defaultWebBrowser();
}

QStringList commandLine(const Browser &browser, const QString &url)
{
    if (browser.entry) {
        std::optional<QStringList> line = DesktopEntry::commandLine(*browser.entry, url);
        if (!line)
            return {};
        line->first() = browser.program;
        return *line;
    }
    QStringList line{browser.program};
    line << browser.arguments;
    if (!url.isEmpty())
        line << url;
    return line;
}

QString launch(const Browser &browser, const QString &url)
{
    return startDetached(commandLine(browser, url));
}

QString openWithDefaultHandler(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !xdgOpen.isEmpty())
        return startDetached({xdgOpen, text});
    if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        return startDetached({gio, QStringLiteral("open"), text});
    return QString::fromUtf16(kNoHandlerText);
}

} // namespace Desktop
