#pragma once

#include "shared-state/sharedstate.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QFuture>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class DarwinObserver;

// The app's one observable model object: mirrors the shared record into properties, follows the
// extension's change signal and runs the account operations. Create it once on the GUI thread
// and keep it for the life of the process; screens get it as a required property.
//
// Properties (QML): account (null, or {token, email}), signedIn and email (both follow account),
// extensionOn, seenOnChart, chartSource and pendingPick (null, or {kind, id}). Every reload
// notifies all of them, even with equal values, except account, which notifies only when it
// changed.
//
// Operations from QML:
//   reload(), signOut(), sendPick(kind, id), isChartSource(kind, id), isPendingPick(kind, id)
//     run at once.
//   signInTask(email, code), deleteAccountTask(), refreshAccountTask() return a QmlTask:
//     session.signInTask(email, code).then(function(outcome) { ... })
//   where outcome is {ok: true} on success and {ok: false, status, message} on failure; message
//   is the service failure's text, shown unchanged. refreshAccountTask always succeeds.
// C++ callers co_await signIn, deleteAccount (both throw API::Failure) and refreshAccount.
//
// Record writes take the record's lock, briefly, and never wait for it on the GUI thread: a write
// that cannot have it at once is kept in order and retried in the background for
// writeRetryBudgetMs, never written without the lock.
// A write given up on (the lock stayed out of reach, the store is locked or failing, or the
// values break the record's limits) is reported: signIn throws its failure, the others emit
// recordWriteFailed. A locked store reads as an empty record (signed out) with storeLocked set;
// unlockStore() asks the desktop to unlock it off the GUI thread (construction asks once).
class Session : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant account READ accountValue NOTIFY accountChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(bool extensionOn READ extensionOn NOTIFY extensionOnChanged)
    Q_PROPERTY(bool seenOnChart READ seenOnChart NOTIFY seenOnChartChanged)
    Q_PROPERTY(QVariant chartSource READ chartSourceValue NOTIFY chartSourceChanged)
    Q_PROPERTY(QVariant pendingPick READ pendingPickValue NOTIFY pendingPickChanged)
    Q_PROPERTY(bool storeLocked READ storeLocked NOTIFY storeLockedChanged)
    Q_PROPERTY(bool unlockingStore READ unlockingStore NOTIFY unlockingStoreChanged)

public:
    // The operation whose record write was given up on.
    enum class RecordWrite { SignIn, SignOut, SendPick, AccountRefresh };
    Q_ENUM(RecordWrite)

    explicit Session(QObject *parent = nullptr);
    // Starts from `record`, read before the session existed (the app reads it while the
    // application object starts). Once the session listens for changes it reads the record
    // again off the GUI thread, so a change made in between is not missed.
    explicit Session(const SharedState::Record &record, QObject *parent = nullptr);
    ~Session() override;

    [[nodiscard]] const std::optional<SharedState::Account> &account() const { return m_account; }
    [[nodiscard]] bool signedIn() const { return m_account.has_value(); }
    [[nodiscard]] QString email() const { return m_account ? m_account->email : QString(); }
    [[nodiscard]] bool extensionOn() const { return m_extensionOn; }
    [[nodiscard]] bool seenOnChart() const { return m_seenOnChart; }
    [[nodiscard]] const std::optional<SharedState::SkinRef> &chartSource() const { return m_chartSource; }
    [[nodiscard]] const std::optional<SharedState::SkinRef> &pendingPick() const { return m_pendingPick; }

    [[nodiscard]] bool storeLocked() const { return m_storeLocked; }
    [[nodiscard]] bool unlockingStore() const { return bool(m_unlock); }

    [[nodiscard]] QVariant accountValue() const;
    [[nodiscard]] QVariant chartSourceValue() const;
    [[nodiscard]] QVariant pendingPickValue() const;

    // Re-reads the record; all values come from one load.
    Q_INVOKABLE void reload();
    // The same, with the load on a thread of its own. A read that a later one overtook shows
    // nothing older: it notifies again with the values shown. The change signal and the store's
    // own change signals reload this way, so a slow store never holds the window.
    QCoro::Task<> reloadOffThread();
    // Keeps the saved e-mail in step with the service and signs out when it rejects the token
    // (401). Never fails. An answer that arrives after the account was signed out or replaced
    // is dropped: it neither restores the old account nor signs out the new one. While the
    // sign-out (or e-mail change) an answer asks for is still waiting to be written, the same
    // answer again writes nothing more, so a storm of change signals queues one write.
    QCoro::Task<> refreshAccount();
    // Verifies the e-mailed code, saves the account, reloads and refreshes. Throws the failing
    // request's API::Failure; nothing is saved then.
    QCoro::Task<> signIn(QString email, QString code);
    // Local only: removes the account and restamps "accountAt" (always newer than the stored
    // time, so the browser side takes it).
    Q_INVOKABLE void signOut();
    // Deletes the account at the service, then signs out. Does nothing while signed out. Throws
    // API::Failure, and the account stays signed in.
    QCoro::Task<> deleteAccount();
    // Records the pick for the extension, reloads and opens the chart page in the browser.
    Q_INVOKABLE void sendPick(const QString &kind, const QString &id);
    [[nodiscard]] Q_INVOKABLE bool isChartSource(const QString &kind, const QString &id) const;
    [[nodiscard]] Q_INVOKABLE bool isPendingPick(const QString &kind, const QString &id) const;

    // Asks the desktop to unlock the store (its prompt may stay up for long) without blocking
    // the GUI thread; reloads when it answers. Does nothing while an unlock is under way. A
    // session destroyed meanwhile leaves the prompt to the desktop and ignores its answer.
    Q_INVOKABLE void unlockStore();

    // How long a write is retried before it is reported failed; for tests.
    void setWriteRetryBudget(int ms) { m_writeRetryBudgetMs = ms; }

    Q_INVOKABLE QCoro::QmlTask signInTask(const QString &email, const QString &code);
    Q_INVOKABLE QCoro::QmlTask deleteAccountTask();
    Q_INVOKABLE QCoro::QmlTask refreshAccountTask();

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
    using Change = std::function<bool(SharedState::Record &)>;
    struct PendingWrite;

    // Writes `change` under the record's lock, at once or retried in order in the background;
    // the future tells whether it landed. Reloads after it landed.
    QFuture<bool> writeRecord(RecordWrite operation, Change change);
    // writeRecord, unless a write of the same key is still pending.
    void writeOnce(const QString &key, RecordWrite operation, Change change);
    QCoro::Task<> drainWrites();
    void settle(const std::shared_ptr<PendingWrite> &write, bool landed);
    void setStoreLocked(bool locked);
    void unlockFinished();
    struct ThreadWait;
    Session(const SharedState::Record &record, bool readAgain, QObject *parent);
    // Shows one load's values.
    void apply(const SharedState::Record &record);
    // Reads the record on a thread of its own and shows it when it differs from `shown`, unless
    // something newer was shown meanwhile.
    void readInBackground(const SharedState::Record &shown);

    int m_writeRetryBudgetMs = 10000;
    std::deque<std::shared_ptr<PendingWrite>> m_writes;
    // Keys of the merged writes still pending (writeOnce).
    QSet<QString> m_mergedWrites;
    bool m_draining = false;
    bool m_storeLocked = false;
    std::shared_ptr<ThreadWait> m_unlock;
    std::shared_ptr<void> m_storeWatch;
    // Counts what apply() showed, so a background read older than that is dropped.
    quint64 m_applied = 0;
    // When each reload started, and the latest start shown: an off-thread read that started
    // before the one shown is older; it notifies with m_shown, the record last shown.
    quint64 m_reloadsStarted = 0;
    quint64 m_reloadShown = 0;
    SharedState::Record m_shown;
    std::shared_ptr<ThreadWait> m_backgroundRead;
    std::optional<SharedState::Account> m_account;
    bool m_extensionOn = false;
    bool m_seenOnChart = false;
    std::optional<SharedState::SkinRef> m_chartSource;
    std::optional<SharedState::SkinRef> m_pendingPick;
    std::unique_ptr<DarwinObserver> m_observer;
};
