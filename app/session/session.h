#pragma once

#include "app/session/recordwriter.h"
#include "shared-state/sharedstate.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

class DarwinObserver;

// The app's one observable model object: mirrors the shared record into properties, follows the
// extension's change signal and runs the account operations. Create it once on the GUI thread
// and keep it for the life of the process; screens get it as a required property.
//
// Properties (QML): signedIn and email (both follow the account), extensionOn, seenOnChart,
// storeLocked, unlockingStore. Every reload notifies all of them (and chartSourceChanged,
// pendingPickChanged), even with equal values, except the account's, which notifies only when it
// changed. The token never reaches QML.
//
// No store call ever runs on the calling thread: reads and writes go to threads of their own
// (offThread, RecordWriter) and their results are shown on the GUI thread, so the window keeps
// drawing while the store is slow or locked.
// Record writes (RecordWriter) take the record's lock, briefly; a write that cannot have it at
// once is kept in order and retried for the writer's budget, never written without the lock.
// A write given up on (the lock stayed out of reach, the store is locked or failing, or the
// values break the record's limits) is reported: signIn throws its failure, the others emit
// recordWriteFailed. A locked store reads as an empty record (signed out) with storeLocked set;
// unlockStore() asks the desktop to unlock it off the GUI thread (construction asks once).
class Session : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(bool extensionOn READ extensionOn NOTIFY extensionOnChanged)
    Q_PROPERTY(bool seenOnChart READ seenOnChart NOTIFY seenOnChartChanged)
    Q_PROPERTY(bool storeLocked READ storeLocked NOTIFY storeLockedChanged)
    Q_PROPERTY(bool unlockingStore READ unlockingStore NOTIFY unlockingStoreChanged)

public:
    // The operation whose record write was given up on.
    enum class RecordWrite { SignIn, SignOut, SendPick, AccountRefresh };
    Q_ENUM(RecordWrite)

    // Starts empty and reads the record off the GUI thread; loaded() tells when it is shown.
    explicit Session(QObject *parent = nullptr);
    // Starts from `record`, read before the session existed (the app reads it while the
    // application object starts). Once the session listens for changes it reads the record
    // again off the GUI thread, so a change made in between is not missed.
    explicit Session(SharedState::Record record, QObject *parent = nullptr);
    ~Session() override;

    [[nodiscard]] const std::optional<SharedState::Account> &account() const { return m_account; }
    [[nodiscard]] bool signedIn() const { return m_account.has_value(); }
    [[nodiscard]] QString email() const { return m_account ? m_account->email : QString(); }
    [[nodiscard]] bool extensionOn() const { return m_extensionOn; }
    [[nodiscard]] bool seenOnChart() const { return m_seenOnChart; }
    [[nodiscard]] const std::optional<SharedState::SkinRef> &chartSource() const
    {
        return m_chartSource;
    }
    [[nodiscard]] const std::optional<SharedState::SkinRef> &pendingPick() const
    {
        return m_pendingPick;
    }

    [[nodiscard]] bool storeLocked() const { return m_storeLocked; }
    [[nodiscard]] bool unlockingStore() const { return m_unlocking; }

    // Ready once the record the session started with (or its first read) is shown.
    [[nodiscard]] QFuture<void> loaded() const { return m_loaded; }

    // Re-reads the record off the GUI thread and shows it; all values come from one load. A
    // read that a later one overtook shows nothing older: it notifies again with the values
    // shown. Ends once shown (or dropped).
    QCoro::Task<> reload();
    // Keeps the saved e-mail in step with the service and signs out when it rejects the token
    // (401). Never fails. An answer that arrives after the account was signed out or replaced
    // is dropped: it neither restores the old account nor signs out the new one. While the
    // sign-out (or e-mail change) an answer asks for is still waiting to be written, the same
    // answer again writes nothing more, so a storm of change signals queues one write. Ends once
    // its write is shown, or is waiting for a lock held elsewhere.
    QCoro::Task<> refreshAccount();
    // reload(), then refreshAccount() with the account it shows: activation, Home's refresh and
    // the change signal.
    QCoro::Task<> reloadAndRefresh();
    // Verifies the e-mailed code, saves the account, reloads and refreshes. Throws the failing
    // request's API::Failure; nothing is saved then.
    QCoro::Task<> signIn(QString email, QString code);
    // Local only: removes the account and restamps "accountAt" (always newer than the stored
    // time, so the browser side takes it). The future tells whether it landed; it is ready once
    // the record after it is shown or the failure was reported.
    QFuture<bool> signOut();
    // Deletes the account at the service, then signs out. Does nothing while signed out. Throws
    // API::Failure, and the account stays signed in.
    QCoro::Task<> deleteAccount();
    // Records the pick for the extension, reloads and opens the chart page in the browser (also
    // while the write is still being retried: it reaches the browser side with a later sync).
    // The future as signOut's.
    QFuture<bool> sendPick(const QString &kind, const QString &id);
    [[nodiscard]] Q_INVOKABLE bool isChartSource(const QString &kind, const QString &id) const;
    [[nodiscard]] Q_INVOKABLE bool isPendingPick(const QString &kind, const QString &id) const;

    // Asks the desktop to unlock the store (its prompt may stay up for long) without blocking
    // the GUI thread; reloads when it answers. Does nothing while an unlock is under way. A
    // session destroyed meanwhile leaves the prompt to the desktop and ignores its answer.
    Q_INVOKABLE void unlockStore();

    // How long a write is retried before it is reported failed; for tests.
    void setWriteRetryBudget(int ms) { m_writer.setRetryBudget(ms); }

    // The e-mail trimmed of white space and line breaks and lower-cased (the one form both the code
    // request and the sign-in send); the code reduced to its Unicode numeric characters.
    [[nodiscard]] static QString normalizedEmail(const QString &email);
    [[nodiscard]] static QString normalizedCode(const QString &code);

Q_SIGNALS:
    void accountChanged();
    void extensionOnChanged();
    void seenOnChartChanged();
    void chartSourceChanged();
    void pendingPickChanged();
    void storeLockedChanged();
    void unlockingStoreChanged();
    // A write was given up on: the record does not hold it.
    void recordWriteFailed(Session::RecordWrite operation);

private:
    using Change = RecordWriter::Change;

    Session(std::optional<SharedState::Record> record, QObject *parent);
    // Hands `change` to the writer; the future as signOut's. `mergeKey`, when not empty, is
    // remembered until the write settles (writeOnce).
    QFuture<bool> write(RecordWrite operation, Change change,
                        RecordWriter::FirstTried firstTried = {}, const QString &mergeKey = {});
    // write, unless a write of the same key is still pending. Ready once the write settled, or
    // once its first try found it must wait (a lock held elsewhere), or at once when merged.
    QFuture<void> writeOnce(const QString &key, RecordWrite operation, Change change);
    QCoro::Task<> settle(QFuture<RecordWriter::Outcome> written, RecordWrite operation,
                         std::shared_ptr<QPromise<bool>> landed, QString mergeKey);
    void setStoreLocked(bool locked);
    QCoro::Task<> unlock();
    // Shows one load's values.
    void apply(const SharedState::Record &record);
    // Reads the record off the GUI thread and shows it when it differs from `shown`, unless
    // something was shown since apply() counted `since`.
    QCoro::Task<> readAgain(SharedState::Record shown, quint64 since);
    // The first read of a session started empty: shown unless a reload already showed one.
    QCoro::Task<> readFirst();

    RecordWriter m_writer;
    // Keys of the merged writes still pending (writeOnce).
    QSet<QString> m_mergedWrites;
    bool m_storeLocked = false;
    bool m_unlocking = false;
    std::shared_ptr<void> m_storeWatch;
    QPromise<void> m_loadedPromise;
    QFuture<void> m_loaded;
    // Counts what apply() showed, so a background read older than that is dropped.
    quint64 m_applied = 0;
    // When each reload started, and the latest start shown: a read that started before the one
    // shown is older; it notifies with m_shown, the record last shown.
    quint64 m_reloadsStarted = 0;
    quint64 m_reloadShown = 0;
    SharedState::Record m_shown;
    std::optional<SharedState::Account> m_account;
    bool m_extensionOn = false;
    bool m_seenOnChart = false;
    std::optional<SharedState::SkinRef> m_chartSource;
    std::optional<SharedState::SkinRef> m_pendingPick;
    std::unique_ptr<DarwinObserver> m_observer;
};
