#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

// The sign-in sheet's state: the e-mail step asks the service for a code, the code step signs
// in through the session. Every change happens on the GUI thread.
class SignInState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE editCode NOTIFY codeChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(int resendIn READ resendIn NOTIFY resendInChanged)
    Q_PROPERTY(Field focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(bool emailLooksValid READ emailLooksValid NOTIFY emailChanged)
    Q_PROPERTY(bool codeComplete READ codeComplete NOTIFY codeChanged)
    Q_PROPERTY(QString sentTo READ sentTo NOTIFY emailChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendInChanged)
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval NOTIFY tickIntervalChanged)

public:
    enum class Step { Email, Code };
    Q_ENUM(Step)
    enum class Field { None, EmailField, CodeField };
    Q_ENUM(Field)

    explicit SignInState(QObject *parent = nullptr);

    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] QString code() const { return m_code; }
    // A change of the code field's text: keeps the first six numeric characters and verifies
    // at once when six are there.
    void editCode(const QString &text);
    [[nodiscard]] Step step() const { return m_step; }
    [[nodiscard]] int resendIn() const { return m_resendIn; }
    [[nodiscard]] Field focus() const { return m_focus; }
    void setFocus(Field focus);
    [[nodiscard]] bool emailLooksValid() const { return looksLikeEmail(m_email); }
    [[nodiscard]] bool codeComplete() const;
    // The address as typed, without spaces and tabs at either end.
    [[nodiscard]] QString sentTo() const;
    [[nodiscard]] QString resendLabel() const;
    // The countdown's tick in milliseconds (one second; tests shorten it).
    [[nodiscard]] int tickInterval() const { return m_tick.interval(); }
    void setTickInterval(int ms);

    [[nodiscard]] static bool looksLikeEmail(const QString &text);
    // The first `limit` numeric characters of text (any Unicode number, not only 0-9).
    [[nodiscard]] static QString numericPrefix(const QString &text, int limit = 6);

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void useDifferentEmail();
    // The sheet was shown.
    Q_INVOKABLE void shown();

Q_SIGNALS:
    void emailChanged();
    void codeChanged();
    void stepChanged();
    void resendInChanged();
    void focusChanged();
    void tickIntervalChanged();
    // Sign-in succeeded: the sheet closes.
    void finished();

private:
    QCoro::Task<> runSendCode();
    QCoro::Task<> runVerifyCode();
    void setStep(Step step);
    void setResendIn(int seconds);
    void tick();

    QString m_email;
    QString m_code;
    Step m_step = Step::Email;
    int m_resendIn = 0;
    Field m_focus = Field::None;
    QTimer m_tick;
};
