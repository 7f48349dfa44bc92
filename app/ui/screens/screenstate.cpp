/*
 * Holds the session and the busy and error state that screens share. Replacing the session drops
 * the old connections before the subclass hook makes new ones, and run() wraps an operation so
 * that its exceptions become text.
 */
#include "app/ui/screens/screenstate.h"

#include "app/service/api.h"
#include "app/session/session.h"

ScreenState::ScreenState(QObject *parent)
    : QObject(parent)
{
}

ScreenState::~ScreenState() = default;

void ScreenState::setSession(Session *session)
{
    if (session == m_session)
        return;
    for (const auto &c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    m_session = session;
    // The hook needs m_session already set, since sessionConnect() connects to it.
    sessionReplaced();
    Q_EMIT sessionChanged();
}

QString ScreenState::unexpectedErrorText()
{
    return tr("Something went wrong. Try again.");
}

QString ScreenState::failureText(const std::exception &e)
{
    if (const auto *failure = dynamic_cast<const API::Failure *>(&e))
        return failure->message;
    return unexpectedErrorText();
}

QCoro::Task<std::optional<QString>> ScreenState::run(QCoro::Task<> operation)
{
    QPointer self(this);
    setBusy(true);
    setError(QString());
    QString failure;
    try {
        co_await operation;
    } catch (const std::exception &e) {
        failure = failureText(e);
    } catch (...) {
        failure = unexpectedErrorText();
    }
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return std::nullopt;
    if (!failure.isNull())
        setError(failure);
    setBusy(false);
    co_return failure;
}

void ScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ScreenState::setError(const QString &error)
{
    // Qt compares null and empty strings as equal, yet hasError() tells them apart, hence the
    // second test.
    if (error == m_error && error.isNull() == m_error.isNull())
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
