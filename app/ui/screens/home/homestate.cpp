/*
 * Supplies the Home screen's title and commands. The title follows the session's seen-on-chart
 * flag and changes on the same signal, while opening the chart page needs no session.
 */
#include "app/ui/screens/home/homestate.h"

#include "app/session/safari.h"
#include "app/session/session.h"

HomeState::HomeState(QObject *parent)
    : ScreenState(parent)
{
}

void HomeState::sessionReplaced()
{
    if (session())
        sessionConnect(&Session::seenOnChartChanged, this, &HomeState::seenOnChartChanged);
    // Emitted even when the session was cleared, because seenOnChart() then falls back to false.
    Q_EMIT seenOnChartChanged();
}

bool HomeState::seenOnChart() const
{
    return session() && session()->seenOnChart();
}

QString HomeState::heroTitle() const
{
    //: %1 is the browser's name, or "your browser"
    return seenOnChart() ? tr("Your skin is live in %1.").arg(m_browser.name())
                         : tr("Your skins live in %1.").arg(m_browser.name());
}

void HomeState::appeared()
{
    // Without a session the flag stays unset, so a later call can still do the refresh.
    if (m_appeared || !session())
        return;
    m_appeared = true;
    session()->refreshAccount();
}

void HomeState::refresh()
{
    if (!session())
        return;
    auto run = session()->reloadAndRefresh();
}

void HomeState::openChart()
{
    Safari::openInSafari(Safari::chartPageURL());
}
