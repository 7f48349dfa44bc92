#pragma once

#include "app/service/workshopskin.h"
#include "app/ui/screens/skinlistmodel.h"

#include <QSet>

// The Workshop feed as a list: one row per skin in the service's order, with what a tile shows.
// Likes and hearts change in place (recordLike, setLiked); a new feed with the same skins in
// the same order changes rows in place too, so tiles are not rebuilt on every reload.
class WorkshopFeedModel : public SkinListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by WorkshopState.")

public:
    enum Role {
        TitleRole = FirstSubclassRole,
        CreatorRole,
        LikesRole,
        LikedRole,
        QualityRole,
        PosterUrlRole,
        AccessibleNameRole,
    };

    explicit WorkshopFeedModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;

    [[nodiscard]] const QList<WorkshopSkin> &items() const { return m_items; }
    [[nodiscard]] const QSet<QString> &liked() const { return m_liked; }
    void setItems(const QList<WorkshopSkin> &items);
    void setLiked(const QSet<QString> &liked);
    // Adds or removes the id from the liked set; sets the first skin with that id to count.
    void recordLike(const QString &id, bool liked, qint64 count);

    // The skin of a row, for the detail sheet.
    [[nodiscard]] WorkshopSkin skin(int row) const;
    [[nodiscard]] Q_INVOKABLE QVariant skinValue(int row) const
    {
        return QVariant::fromValue(skin(row));
    }
    [[nodiscard]] Q_INVOKABLE bool isLiked(const QString &id) const { return m_liked.contains(id); }

    // The image source of a poster (through the poster provider); empty unless the URL is an
    // absolute http(s) one, so a URL from the service cannot make the app read local files.
    [[nodiscard]] static QUrl posterUrl(const QString &text);
    // "Title by creator, N likes"
    [[nodiscard]] static QString accessibleName(const WorkshopSkin &skin);

protected:
    [[nodiscard]] SharedState::SkinRef skinAt(int row) const override;
    [[nodiscard]] QVariant skinData(int row, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> skinRoleNames() const override;

private:
    QList<WorkshopSkin> m_items;
    QSet<QString> m_liked;
};
