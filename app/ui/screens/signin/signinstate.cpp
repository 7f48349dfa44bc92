/*
 * Runs sign-in in two steps: sendCode() asks the service to mail a code and, on success, moves to
 * the code step and starts the resend countdown; verifyCode() then signs in through the session
 * and emits finished(). Both do nothing while a request is in flight. Filling in the sixth
 * character starts the verification by itself.
 */
#include "app/ui/screens/signin/signinstate.h"

#include "app/service/api.h"
#include "app/session/session.h"

#include <QRegularExpression>

namespace {

int codePoints(const QString &text)
{
    // Counts code points, not UTF-16 units, since a digit outside the basic plane takes two QChars
    // but is one character.
    return int(text.toUcs4().size());
}

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

SignInState::SignInState(QObject *parent)
    : ScreenState(parent)
{
    // QTimer runs on the monotonic clock, so a change of the wall clock cannot skip a second.
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &SignInState::tick);
}

void SignInState::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void SignInState::editCode(const QString &text)
{
    // Other characters are dropped wherever they stand: "12a3" becomes "123".
    m_code = numericPrefix(text);
    // Always notify, so a field holding a rejected character is put back to the kept digits.
    Q_EMIT codeChanged();
    if (codeComplete() && !busy())
        verifyCode();
}

void SignInState::setFocus(Field focus)
{
    m_focus = focus;
    // Signalled even when the field is the same, so it can be asked to take the focus again.
    Q_EMIT focusChanged();
}

bool SignInState::codeComplete() const
{
    return codePoints(m_code) == 6;
}

QString SignInState::sentTo() const
{
    return trimSpacesAndTabs(m_email);
}

QString SignInState::resendLabel() const
{
    return m_resendIn < 1 ? tr("Resend code") : tr("Resend in %1s").arg(m_resendIn);
}

void SignInState::setTickInterval(int ms)
{
    // Zero is refused because a QTimer with that interval fires on each pass of the event loop.
    if (ms == m_tick.interval() || ms <= 0)
        return;
    m_tick.setInterval(ms);
    Q_EMIT tickIntervalChanged();
}

bool SignInState::looksLikeEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\s*")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

QString SignInState::numericPrefix(const QString &text, int limit)
{
    QString kept;
    int count = 0;
    for (char32_t c : text.toUcs4()) {
        if (count == limit)
            break;
        if (QChar::isNumber(c)) {
            kept.append(QChar::fromUcs4(c));
            ++count;
        }
    }
    return kept;
}

void SignInState::sendCode()
{
    if (!emailLooksValid() || busy())
        return;
    runSendCode();
}

void SignInState::verifyCode()
{
    // runVerifyCode() uses the session without checking it, so it must be there by now.
    if (!codeComplete() || busy() || !session())
        return;
    runVerifyCode();
}

void SignInState::useDifferentEmail()
{
    setStep(Step::Email);
    m_code.clear();
    Q_EMIT codeChanged();
    setError(QString());
    setFocus(Field::EmailField);
}

void SignInState::shown()
{
    setFocus(Field::EmailField);
}

QCoro::Task<> SignInState::runSendCode()
{
    const auto failure = co_await run(API::startEmail(Session::normalizedEmail(m_email)));
    // Only a present, null result is success; otherwise the step and the countdown stay as they
    // were.
    if (!failure || !failure->isNull())
        co_return;
    setStep(Step::Code);
    setFocus(Field::CodeField);
    setResendIn(30);
    // One countdown at a time: a new send restarts it rather than running a second one.
    m_tick.start();
}

QCoro::Task<> SignInState::runVerifyCode()
{
    const auto failure = co_await run(session()->signIn(m_email, m_code));
    if (!failure)
        co_return;
    if (!failure->isNull()) {
        // A refused code is emptied so that the next one starts from nothing. Without a result the
        // code is kept.
        m_code.clear();
        Q_EMIT codeChanged();
        co_return;
    }
    Q_EMIT finished();
}

void SignInState::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void SignInState::setResendIn(int seconds)
{
    m_resendIn = seconds;
    Q_EMIT resendInChanged();
}

void SignInState::tick()
{
    // From 30, the thirtieth tick reaches 0 and stops the timer in the same call, and the label
    // turns back to "Resend code".
    if (m_resendIn >= 1)
        setResendIn(m_resendIn - 1);
    if (m_resendIn < 1)
        m_tick.stop();
}
