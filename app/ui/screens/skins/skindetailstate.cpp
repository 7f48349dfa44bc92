#include "app/ui/screens/skins/skindetailstate.h"

#include "app/session/session.h"
#include "app/skins/skin.h"

#include <functional>

namespace {

const QString scene = QStringLiteral("scene");

const Skin *skinOf(int index)
{
    const QList<Skin> &catalog = Skin::catalog();
    return index >= 0 && index < catalog.size() ? &catalog[index] : nullptr;
}

} // namespace

void SkinDetailState::setSkin(int index)
{
    if (!skinOf(index))
        index = -1;
    if (index == m_skin)
        return;
    follow([&] { m_skin = index; });
    Q_EMIT skinChanged();
}

QString SkinDetailState::skinId() const
{
    const Skin *s = skinOf(m_skin);
    return s ? s->id : QString();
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

bool SkinDetailState::onChart() const
{
    return session() && skinOf(m_skin) && session()->isChartSource(scene, skinId());
}

bool SkinDetailState::next() const
{
    return session() && skinOf(m_skin) && session()->isPendingPick(scene, skinId());
}

SkinDetailState::Action SkinDetailState::action() const
{
    if (onChart())
        return Action::OnChartNow;
    return m_sent ? Action::ShowChart : Action::UseOnChart;
}

void SkinDetailState::use()
{
    if (!session() || !skinOf(m_skin) || onChart())
        return;
    const QString id = skinId();
    follow([&] {
        session()->sendPick(scene, id);
        m_sent = true;
    });
}

void SkinDetailState::sessionReplaced()
{
    Q_EMIT badgeChanged();
    Q_EMIT sentLabelShownChanged();
    Q_EMIT actionChanged();
    if (!session())
        return;
    const auto moved = [this] { follow([] {}); };
    sessionConnect(&Session::chartSourceChanged, this, moved);
    sessionConnect(&Session::pendingPickChanged, this, moved);
}

void SkinDetailState::follow(const std::function<void()> &change)
{
    const bool wasOnChart = onChart(), wasNext = next(), wasSent = m_sent;
    const bool wasLabel = sentLabelShown();
    const Action wasAction = action();
    change();
    if (wasOnChart != onChart() || wasNext != next())
        Q_EMIT badgeChanged();
    if (wasSent != m_sent)
        Q_EMIT sentChanged();
    if (wasLabel != sentLabelShown())
        Q_EMIT sentLabelShownChanged();
    if (wasAction != action())
        Q_EMIT actionChanged();
}
