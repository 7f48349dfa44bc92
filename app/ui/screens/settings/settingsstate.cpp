#include "app/ui/screens/settings/settingsstate.h"

#include "app/service/api.h"
#include "app/session/session.h"
#include "app/ui/appinfo.h"

SettingsState::SettingsState(QObject *parent)
    : QObject(parent)
{
}

void SettingsState::setSession(Session *session)
{
    if (session == m_session)
        return;
    disconnect(m_accountConnection);
    m_session = session;
    if (session)
        m_accountConnection = connect(session, &Session::accountChanged, this, &SettingsState::emailChanged);
    emit sessionChanged();
    emit emailChanged();
}

QString SettingsState::email() const
{
    if (!m_session)
        return {};
    const auto account = m_session->account();
    return account ? account->email : QString();
}

QString SettingsState::footer() const
{
    return AppInfo::settingsFooter();
}

void SettingsState::signOut()
{
    if (m_session)
        m_session->signOut();
    emit dismissRequested();
}

void SettingsState::deleteAccount()
{
    if (m_deleting || !m_session)
        return;
    runDelete();
}

QCoro::Task<> SettingsState::runDelete()
{
    QPointer self(this);
    QPointer<Session> session = m_session;
    setDeleting(true);
    setError(QString());
    QString failure;
    try {
        co_await session->deleteAccount();
    } catch (const API::Failure &f) {
        failure = f.message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure.isNull())
        emit dismissRequested();
    else
        setError(failure);
    setDeleting(false);
}

void SettingsState::setDeleting(bool deleting)
{
    if (deleting == m_deleting)
        return;
    m_deleting = deleting;
    emit deletingChanged();
}

void SettingsState::setError(const QString &error)
{
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    emit errorChanged();
}
