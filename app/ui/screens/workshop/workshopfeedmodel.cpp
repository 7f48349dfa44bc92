/*
 * Keeps the feed's skins and a separate set of liked ids, and joins the two by id when a row is
 * read. Updates compare old and new data and emit dataChanged for the rows that differ; a model
 * reset happens only when the ids or their order change. The protected row accessors take the row
 * as valid, while skin() checks it.
 */
#include "app/ui/screens/workshop/workshopfeedmodel.h"

#include "app/session/session.h"
#include "app/skins/posternetwork.h"

#include <QCoreApplication>

WorkshopFeedModel::WorkshopFeedModel(QObject *parent)
    : SkinListModel(parent)
{
}

int WorkshopFeedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

void WorkshopFeedModel::setItems(const QList<WorkshopSkin> &items)
{
    bool sameRows = items.size() == m_items.size();
    // Stops at the first id that differs; the size test before it keeps both indexes in range.
    for (qsizetype i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == m_items[i].id;
    if (!sameRows) {
        beginResetModel();
        m_items = items;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] == m_items[i])
            continue;
        m_items[i] = items[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

void WorkshopFeedModel::setLiked(const QSet<QString> &liked)
{
    // The new set is in place before any signal, so a view that reads back at once sees it. From
    // {a, b} to {b, c}, the rows of a and c are announced and b is left alone.
    const QSet<QString> old = std::exchange(m_liked, liked);
    for (int row = 0; row < rowCount(); ++row) {
        const QString &id = m_items[row].id;
        if (old.contains(id) != m_liked.contains(id))
            Q_EMIT dataChanged(index(row), index(row), {LikedRole});
    }
}

void WorkshopFeedModel::recordLike(const QString &id, bool liked, qint64 count)
{
    // Must be read before the set is changed below, or it would always be false.
    const bool heartChanged = m_liked.contains(id) != liked;
    if (liked)
        m_liked.insert(id);
    else
        m_liked.remove(id);
    // With the same id in rows 2 and 5, only row 2 takes the count, while row 5 is announced only
    // if the heart changed.
    bool first = true;
    for (int row = 0; row < rowCount(); ++row) {
        if (m_items[row].id != id)
            continue;
        bool changed = heartChanged;
        if (first && m_items[row].likes != count) {
            m_items[row].likes = count;
            changed = true;
        }
        first = false;
        if (changed)
            Q_EMIT dataChanged(index(row), index(row), {LikesRole, LikedRole, AccessibleNameRole});
    }
}

WorkshopSkin WorkshopFeedModel::skin(int row) const
{
    // A row out of range gives a default skin.
    return row >= 0 && row < rowCount() ? m_items[row] : WorkshopSkin{};
}

QUrl WorkshopFeedModel::posterUrl(const QString &text)
{
    return PosterImageProvider::sourceFor(text);
}

QString WorkshopFeedModel::accessibleName(const WorkshopSkin &skin)
{
    // The texts go into one arg() call, so a title that itself contains "%2" is not filled in
    // again. A missing count reads as 0.
    return QCoreApplication::translate("WorkshopCard", "%1 by %2, %3 likes")
        .arg(skin.title, skin.creator, QString::number(skin.likes.value_or(0)));
}

SharedState::SkinRef WorkshopFeedModel::skinAt(int row) const
{
    return SharedState::SkinRef{QStringLiteral("workshop"), m_items[row].id};
}

QVariant WorkshopFeedModel::skinData(int row, int role) const
{
    const WorkshopSkin &skin = m_items[row];
    switch (role) {
    case TitleRole:
        return skin.title;
    case CreatorRole:
        return skin.creator;
    case LikesRole:
        return skin.likes.value_or(0);
    case LikedRole:
        // The heart comes from the liked set, so it holds for every row with this id and survives
        // setItems().
        return m_liked.contains(skin.id);
    case QualityRole:
        return skin.quality();
    case PosterUrlRole:
        return posterUrl(skin.posterUrl);
    case AccessibleNameRole:
        return accessibleName(skin);
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkshopFeedModel::skinRoleNames() const
{
    return {{TitleRole, "title"},
            {CreatorRole, "creator"},
            {LikesRole, "likes"},
            {LikedRole, "liked"},
            {QualityRole, "quality"},
            {PosterUrlRole, "posterUrl"},
            {AccessibleNameRole, "accessibleName"}};
}
