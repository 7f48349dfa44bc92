/*
 * Keeps the onChart and next badges of a skin list in step with the session. Copies of the
 * session's chart source and pending pick are held here; data() answers from them, and
 * badgesMoved() renews them and signals the rows concerned. Subclasses supply the rows through
 * skinAt() and their own roles through skinData().
 */
#include "app/ui/screens/skinlistmodel.h"

#include "app/session/session.h"

SkinListModel::SkinListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Tied to the model's own signals, so a subclass that inserts, removes or resets rows in the
    // usual way need not report the count.
    connect(this, &QAbstractItemModel::rowsInserted, this, &SkinListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &SkinListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &SkinListModel::countChanged);
}

SkinListModel::~SkinListModel() = default;

void SkinListModel::setSession(Session *session)
{
    if (session == m_session)
        return;
    // Without this the previous session would go on triggering badgesMoved().
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_session = session;
    if (session) {
        m_connections.append(
            connect(session, &Session::chartSourceChanged, this, &SkinListModel::badgesMoved));
        m_connections.append(
            connect(session, &Session::pendingPickChanged, this, &SkinListModel::badgesMoved));
    }
    badgesMoved();
    Q_EMIT sessionChanged();
}

QVariant SkinListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case KindRole:
        return skinAt(row).kind;
    case IdRole:
        return skinAt(row).id;
    case OnChartRole:
        // Without a chart source no row matches.
        return m_chartSource && *m_chartSource == skinAt(row);
    case NextRole:
        return m_pendingPick && *m_pendingPick == skinAt(row);
    default:
        return skinData(row, role);
    }
}

QHash<int, QByteArray> SkinListModel::roleNames() const
{
    QHash<int, QByteArray> names = skinRoleNames();
    // Inserted after the subclass's names, so the base's name wins if a role number is used twice.
    names.insert(KindRole, "kind");
    names.insert(IdRole, "skinId");
    names.insert(OnChartRole, "onChart");
    names.insert(NextRole, "next");
    return names;
}

int SkinListModel::rowOf(const SharedState::SkinRef &ref) const
{
    for (int row = 0, n = rowCount(); row < n; ++row) {
        if (skinAt(row) == ref)
            return row;
    }
    return -1;
}

void SkinListModel::badgesMoved()
{
    // The old values are kept because they alone tell which rows lost a badge. When the pick A
    // replaces B on the chart, B is found through the old source and A through the old pick and
    // the new source.
    const auto oldSource = m_chartSource;
    const auto oldPick = m_pendingPick;
    m_chartSource = m_session ? m_session->chartSource() : std::nullopt;
    m_pendingPick = m_session ? m_session->pendingPick() : std::nullopt;
    if (oldSource == m_chartSource && oldPick == m_pendingPick)
        return;
    // Only the rows that gained or lost a badge; a list of hundreds of tiles stays put.
    changeRow(oldSource);
    changeRow(oldPick);
    changeRow(m_chartSource);
    changeRow(m_pendingPick);
}

void SkinListModel::changeRow(const std::optional<SharedState::SkinRef> &ref)
{
    if (!ref)
        return;
    // A skin may be listed more than once (the catalog keeps duplicates).
    for (int row = 0, n = rowCount(); row < n; ++row) {
        if (skinAt(row) == *ref)
            Q_EMIT dataChanged(index(row), index(row), {OnChartRole, NextRole});
    }
}
