#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "app/session/session.h"

// The Settings sheet's account actions: sign out (local) and delete the account at the
// service, with its in-flight flag and the last failure's message.
class SettingsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString footer READ footer CONSTANT)

public:
    explicit SettingsState(QObject *parent = nullptr);

    [[nodiscard]] Session *session() const { return m_session; }
    void setSession(Session *session);
    // The account's e-mail, empty without an account.
    [[nodiscard]] QString email() const;
    [[nodiscard]] bool deleting() const { return m_deleting; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool hasError() const { return !m_error.isNull(); }
    [[nodiscard]] QString footer() const;

    // Signs out, then asks the sheet to close.
    Q_INVOKABLE void signOut();
    // Deletes the account at the service; on success asks the sheet to close. Ignored while a
    // delete is in flight.
    Q_INVOKABLE void deleteAccount();

signals:
    void sessionChanged();
    void emailChanged();
    void deletingChanged();
    void errorChanged();
    void dismissRequested();

private:
    QCoro::Task<> runDelete();
    void setDeleting(bool deleting);
    void setError(const QString &error);

    QPointer<Session> m_session;
    QMetaObject::Connection m_accountConnection;
    bool m_deleting = false;
    QString m_error;
};
