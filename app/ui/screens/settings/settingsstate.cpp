/*
 * Backs the account part of Settings: it passes on the session's e-mail, and signs out or deletes
 * the account through the session, then asks the sheet to close.
 */
#include "app/ui/screens/settings/settingsstate.h"

#include "app/session/session.h"
#include "app/ui/appinfo.h"

SettingsState::SettingsState(QObject *parent)
    : ScreenState(parent)
{
}

void SettingsState::sessionReplaced()
{
    if (session())
        sessionConnect(&Session::accountChanged, this, &SettingsState::emailChanged);
    Q_EMIT emailChanged();
}

QString SettingsState::email() const
{
    return session() ? session()->email() : QString();
}

QString SettingsState::footer() const
{
    return AppInfo::settingsFooter();
}

void SettingsState::signOut()
{
    if (session())
        session()->signOut();
    Q_EMIT dismissRequested();
}

void SettingsState::deleteAccount()
{
    if (busy() || !session())
        return;
    runDelete();
}

QCoro::Task<> SettingsState::runDelete()
{
    const auto failure = co_await run(session()->deleteAccount());
    // Only a present, null result means success; with none, or one with text, the sheet stays
    // open.
    if (failure && failure->isNull())
        Q_EMIT dismissRequested();
}
