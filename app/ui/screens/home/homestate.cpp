#include "app/ui/screens/home/homestate.h"

#include "app/session/safari.h"
#include "app/session/session.h"

HomeState::HomeState(QObject *parent)
    : QObject(parent)
{
}

void HomeState::setSession(Session *session)
{
    if (session == m_session)
        return;
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &Session::seenOnChartChanged, this, &HomeState::seenOnChartChanged);
    emit sessionChanged();
    emit seenOnChartChanged();
}

bool HomeState::seenOnChart() const
{
    return m_session && m_session->seenOnChart();
}

QString HomeState::heroTitle() const
{
    return seenOnChart() ? QStringLiteral("Your skin is live in Safari.")
                         : QStringLiteral("Your skins live in Safari.");
}

void HomeState::appeared()
{
    if (m_appeared || !m_session)
        return;
    m_appeared = true;
    m_session->refreshAccount();
}

void HomeState::refresh()
{
    if (!m_session)
        return;
    m_session->reload();
    m_session->refreshAccount();
}

void HomeState::openChart()
{
    Safari::openInSafari(Safari::chartPageURL());
}
