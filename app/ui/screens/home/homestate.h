#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/session/session.h"

// The Home screen's work: an account refresh when it first appears, and its refresh command
// (re-read the shared record, then refresh the account).
class HomeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(bool seenOnChart READ seenOnChart NOTIFY seenOnChartChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY seenOnChartChanged)

public:
    explicit HomeState(QObject *parent = nullptr);

    [[nodiscard]] Session *session() const { return m_session; }
    void setSession(Session *session);
    [[nodiscard]] bool seenOnChart() const;
    [[nodiscard]] QString heroTitle() const;

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openChart();

signals:
    void sessionChanged();
    void seenOnChartChanged();

private:
    QPointer<Session> m_session;
    QMetaObject::Connection m_connection;
    bool m_appeared = false;
};
