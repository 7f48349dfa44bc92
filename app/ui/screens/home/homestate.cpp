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
    Q_EMIT seenOnChartChanged();
}

bool HomeState::seenOnChart() const
{
    return session() && session()->seenOnChart();
}

QString HomeState::heroTitle() const
{
    return seenOnChart() ? QStringLiteral("Your skin is live in Safari.")
                         : QStringLiteral("Your skins live in Safari.");
}

void HomeState::appeared()
{
    if (m_appeared || !session())
        return;
    m_appeared = true;
    session()->refreshAccount();
}

void HomeState::refresh()
{
    if (!session())
        return;
    session()->reload();
    session()->refreshAccount();
}

void HomeState::openChart()
{
    Safari::openInSafari(Safari::chartPageURL());
}
