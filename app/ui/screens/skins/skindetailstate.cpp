/*
 * Turns one catalog index and the session's chart data into what a detail sheet shows. Session
 * signals lead to refresh(), which reads the two badge flags again, while use() and pickFailed()
 * drive the sent flag through setSent(). The label and the action are derived from these flags, so
 * both paths compare them before and after a write and signal only real changes.
 */
#include "app/ui/screens/skins/skindetailstate.h"

#include "app/session/session.h"
#include "app/skins/skin.h"

namespace {

const QString scene = QStringLiteral("scene");

// Null for an index outside the catalog, -1 included; the getters then return empty values.
const Skin *skinOf(int index)
{
    const QList<Skin> &catalog = Skin::catalog();
    return index >= 0 && index < catalog.size() ? &catalog[index] : nullptr;
}

} // namespace

void SkinDetailState::setSkin(int index)
{
    // Bad indexes all become -1, so going from one to another is no change.
    if (!skinOf(index))
        index = -1;
    if (index == m_skin)
        return;
    m_skin = index;
    Q_EMIT skinChanged();
    // The badge flags still describe the previous skin until they are read again.
    refresh();
}

QString SkinDetailState::skinId() const
{
    const Skin *s = skinOf(m_skin);
    return s ? s->id : QString();
}

QUrl SkinDetailState::posterUrl() const
{
    const Skin *s = skinOf(m_skin);
    return s ? Skin::posterURL(s->id) : QUrl();
}

QString SkinDetailState::name() const
{
    const Skin *s = skinOf(m_skin);
    return s ? s->name : QString();
}

QString SkinDetailState::rarity() const
{
    const Skin *s = skinOf(m_skin);
    return s ? s->rarity : QString();
}

QColor SkinDetailState::rarityColor() const
{
    const Skin *s = skinOf(m_skin);
    return s ? s->rarityColor() : Skin::rarityColor(QString());
}

SkinDetailState::Action SkinDetailState::action() const
{
    // Being on the chart wins over having been sent.
    if (m_onChart)
        return Action::OnChartNow;
    return m_sent ? Action::ShowChart : Action::UseOnChart;
}

void SkinDetailState::use()
{
    if (!session() || !skinOf(m_skin) || m_onChart)
        return;
    // While this is set, pickFailed() only notes a failure raised inside sendPick(), so the sent
    // flag does not flip on and off again.
    m_sending = true;
    m_sendFailed = false;
    session()->sendPick(scene, skinId());
    m_sending = false;
    if (!m_sendFailed)
        setSent(true);
    refresh();
}

void SkinDetailState::setSent(bool sent)
{
    if (sent == m_sent)
        return;
    // Taken before the write. If next is true and sent turns true, the label stays shown and is
    // not signalled, but the action can still move from UseOnChart to ShowChart.
    const bool wasLabel = sentLabelShown();
    const Action wasAction = action();
    m_sent = sent;
    Q_EMIT sentChanged();
    if (wasLabel != sentLabelShown())
        Q_EMIT sentLabelShownChanged();
    if (wasAction != action())
        Q_EMIT actionChanged();
}

void SkinDetailState::pickFailed(Session::RecordWrite operation)
{
    if (operation != Session::RecordWrite::SendPick)
        return;
    if (m_sending)
        m_sendFailed = true;
    else
        setSent(false);
}

void SkinDetailState::sessionReplaced()
{
    // Runs without a session too, which clears both badge flags.
    refresh();
    if (!session())
        return;
    sessionConnect(&Session::chartSourceChanged, this, &SkinDetailState::refresh);
    sessionConnect(&Session::pendingPickChanged, this, &SkinDetailState::refresh);
    sessionConnect(&Session::recordWriteFailed, this, &SkinDetailState::pickFailed);
}

void SkinDetailState::refresh()
{
    const bool known = session() && skinOf(m_skin);
    const bool onChart = known && session()->isChartSource(scene, skinId());
    const bool next = known && session()->isPendingPick(scene, skinId());
    if (onChart == m_onChart && next == m_next)
        return;
    const bool wasLabel = sentLabelShown();
    const Action wasAction = action();
    m_onChart = onChart;
    m_next = next;
    Q_EMIT badgeChanged();
    if (wasLabel != sentLabelShown())
        Q_EMIT sentLabelShownChanged();
    if (wasAction != action())
        Q_EMIT actionChanged();
}
