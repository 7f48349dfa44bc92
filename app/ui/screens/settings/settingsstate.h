#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

// The Settings sheet's account actions: sign out (local) and delete the account at the
// service, with its in-flight flag (busy, also as `deleting`) and the last failure's message.
class SettingsState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool deleting READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString footer READ footer CONSTANT)

public:
    explicit SettingsState(QObject *parent = nullptr);

    // The account's e-mail, empty without an account.
    [[nodiscard]] QString email() const;
    [[nodiscard]] bool deleting() const { return busy(); }
    [[nodiscard]] QString footer() const;

    // Signs out, then asks the sheet to close.
    Q_INVOKABLE void signOut();
    // Deletes the account at the service; on success asks the sheet to close. Ignored while a
    // delete is in flight.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void emailChanged();
    void dismissRequested();

protected:
    void sessionReplaced() override;

private:
    QCoro::Task<> runDelete();
};
