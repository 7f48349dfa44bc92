#pragma once

#include "shared-state/sharedstate.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Session;

// Base of the lists of skins the screens show. Each row is one skin (kind and id); the base
// answers the roles that follow the session, onChart (the extension reports it on the chart)
// and next (picked, not on the chart yet), and signals exactly the rows whose badge changed
// when the session's chartSource or pendingPick moves. Subclasses hold the rows and answer
// their own roles from FirstSubclassRole on.
class SkinListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        IdRole,
        OnChartRole,
        NextRole,
        FirstSubclassRole = Qt::UserRole + 32,
    };
    Q_ENUM(Role)

    explicit SkinListModel(QObject *parent = nullptr);
    ~SkinListModel() override;

    [[nodiscard]] Session *session() const { return m_session; }
    void setSession(Session *session);
    [[nodiscard]] int count() const { return rowCount(); }

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sessionChanged();
    void countChanged();

protected:
    // The skin shown in `row`.
    [[nodiscard]] virtual SharedState::SkinRef skinAt(int row) const = 0;
    // A subclass's own roles; the base's roles are answered before it is asked.
    [[nodiscard]] virtual QVariant skinData(int row, int role) const = 0;
    [[nodiscard]] virtual QHash<int, QByteArray> skinRoleNames() const = 0;

    // The row showing `ref`, or -1.
    [[nodiscard]] int rowOf(const SharedState::SkinRef &ref) const;

private:
    void badgesMoved();
    void changeRow(const std::optional<SharedState::SkinRef> &ref);

    QPointer<Session> m_session;
    QList<QMetaObject::Connection> m_connections;
    std::optional<SharedState::SkinRef> m_chartSource;
    std::optional<SharedState::SkinRef> m_pendingPick;
};
