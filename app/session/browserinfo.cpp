/*
 * Finds the user's browser when an object is built and turns its name and family into translated
 * phrases for the screens. lookUpAhead() can leave a search running on another thread in a shared
 * future; the next object built from the settings takes that future and waits for it, and without
 * one it searches by itself. After that the wording depends on whether the stored name is empty,
 * and the menu path on the family.
 */
#include "app/session/browserinfo.h"

#include "app/service/api.h"
#include "platform/desktop/browser.h"
#include "platform/settings.h"

#include <future>
#include <mutex>

namespace {

std::mutex aheadMutex;
// The look-up lookUpAhead() started, until a BrowserInfo takes it.
std::future<std::optional<Desktop::Browser>> ahead;

std::optional<Desktop::Browser> findBrowser()
{
    std::future<std::optional<Desktop::Browser>> started;
    {
        // Moving the future out under the lock leaves `ahead` invalid, so one search serves one
        // object and a later lookUpAhead() can start another.
        const std::lock_guard lock(aheadMutex);
        started = std::move(ahead);
    }
    // Waits outside the lock, so a slow search does not hold the mutex; get() blocks until the
    // search ends.
    return started.valid() ? started.get() : Desktop::findBrowser(Settings::browser());
}

} // namespace

void BrowserInfo::lookUpAhead()
{
    const std::lock_guard lock(aheadMutex);
    // A search not yet taken is kept: assigning over a future from std::async would block here
    // until its thread had finished.
    if (!ahead.valid())
        ahead = std::async(std::launch::async,
                           [] { return Desktop::findBrowser(Settings::browser()); });
}

BrowserInfo::BrowserInfo(QObject *parent)
    : QObject(parent)
{
    const std::optional<Desktop::Browser> browser = findBrowser();
    // A name of nothing but spaces becomes empty, so known() is false even though the family may
    // still be Firefox or Chromium.
    if (browser)
        m_name = browser->name.trimmed();
    m_family = browser ? browser->family : Browsers::Family::Unknown;
}

BrowserInfo::BrowserInfo(const QString &entryName, Browsers::Family family, QObject *parent)
    : QObject(parent)
    , m_name(entryName.trimmed())
    , m_family(family)
{
}

bool BrowserInfo::known() const
{
    return !m_name.isEmpty();
}

QString BrowserInfo::name() const
{
    return known() ? m_name : tr("your browser");
}

QString BrowserInfo::sentenceName() const
{
    return known() ? m_name : tr("Your browser");
}

Browsers::Family BrowserInfo::family() const
{
    return m_family;
}

QString BrowserInfo::extensionsPath() const
{
    switch (m_family) {
    case Browsers::Family::Firefox:
        return tr("Menu (\u2630) \u203a Add-ons and themes \u203a Extensions");
    case Browsers::Family::Chromium:
        return tr("Menu (\u22ee) \u203a Extensions \u203a Manage Extensions");
    case Browsers::Family::Unknown:
        break;
    }
    return tr("the browser\u2019s extensions page");
}

QString BrowserInfo::toolbar() const
{
    //: %1 is the browser's name
    return known() ? tr("%1\u2019s toolbar").arg(m_name) : tr("the browser\u2019s toolbar");
}

QString BrowserInfo::settingsButton() const
{
    //: %1 is the browser's name
    return known() ? tr("Open %1 Settings").arg(m_name) : tr("Open Browser Settings");
}

QString BrowserInfo::extensionPage() const
{
    QString page = m_family == Browsers::Family::Firefox ? Settings::firefoxExtensionPage()
        : m_family == Browsers::Family::Chromium         ? Settings::chromiumExtensionPage()
                                                         : QString();
    if (!page.isEmpty())
        return page;
    QUrl url = API::base();
    if (url.isEmpty())
        return {};
    // Replaces the whole path instead of appending: a base path of "/x" becomes "/download".
    url.setPath(QStringLiteral("/download"));
    return url.toString(QUrl::FullyEncoded);
}

QString BrowserInfo::enableHelpTitle() const
{
    //: %1 is the browser's name, or "your browser"
    return tr("Turn on Lumavesper in %1").arg(name());
}

// All three texts go into one arg() call, so a "%2" inside the browser's name or the description
// is not taken for a placeholder.
QString BrowserInfo::enableHelpBody(const QString &description) const
{
    //: %1 is the browser's name, or "your browser"; %2 where its extensions are; %3 the reason
    return tr("In %1: %2 \u2192 tick Lumavesper.\n\n"
              "If Lumavesper isn\u2019t in the list, add the Lumavesper extension to %1, then quit "
              "%1 "
              "and open it again.\n\n(%3)")
        .arg(name(), extensionsPath(), description);
}
