#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class Session;

// Base of the screens' state objects: the session a screen works on, and one runner for the
// screen's operations with its busy flag and the last failure's message. Subclasses follow the
// session through sessionReplaced() and run their service calls through run().
class ScreenState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

public:
    explicit ScreenState(QObject *parent = nullptr);
    ~ScreenState() override;

    [[nodiscard]] Session *session() const { return m_session; }
    void setSession(Session *session);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool hasError() const { return !m_error.isNull(); }

    // What the user reads when something fails that is not a service failure.
    [[nodiscard]] static QString unexpectedErrorText();
    // The service failure's message unchanged; anything else reads as unexpectedErrorText().
    [[nodiscard]] static QString failureText(const std::exception &e);

Q_SIGNALS:
    void sessionChanged();
    void busyChanged();
    void errorChanged();

protected:
    // The session was set, replaced or cleared; connect to what the screen shows. Connections
    // made with sessionConnect() are dropped on the next replacement.
    virtual void sessionReplaced() {}
    template<typename Signal, typename Receiver, typename Slot>
    void sessionConnect(Signal signal, Receiver *receiver, Slot slot)
    {
        m_sessionConnections.append(connect(m_session.data(), signal, receiver, slot));
    }

    // Runs `operation` (a task just started, for instance run(API::startEmail(address))) as the
    // screen's busy operation: busy until it ends, the error cleared at the start and set to
    // the failure's text when it throws. Resolves to the failure's text (null on success), or
    // to nothing when this object went away meanwhile, in which case the caller must not touch
    // it. Operations take their inputs by value: nothing they read may live in the caller.
    QCoro::Task<std::optional<QString>> run(QCoro::Task<> operation);

    void setBusy(bool busy);
    void setError(const QString &error);

private:
    QPointer<Session> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_busy = false;
    QString m_error;
};
