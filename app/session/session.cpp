#include "app/session/session.h"

#include "app/service/api.h"
#include "app/session/safari.h"
#include "platform/notify/notifycenter.h"

#include "platform/keychain/keychain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPromise>
#include <QVariantMap>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <mutex>
#include <thread>

namespace {

QVariant skinValue(const std::optional<SharedState::SkinRef> &skin)
{
    if (!skin)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("kind"), skin->kind}, {QStringLiteral("id"), skin->id}};
}

bool isSkin(const std::optional<SharedState::SkinRef> &skin, const QString &kind, const QString &id)
{
    return skin && skin->kind == kind && skin->id == id;
}

QVariant outcome(const std::exception_ptr &error)
{
    if (!error)
        return QVariantMap{{QStringLiteral("ok"), true}};
    try {
        std::rethrow_exception(error);
    } catch (const API::Failure &failure) {
        return QVariantMap{{QStringLiteral("ok"), false},
                           {QStringLiteral("status"), failure.status},
                           {QStringLiteral("message"), failure.message}};
    } catch (...) {
        return QVariantMap{{QStringLiteral("ok"), false},
                           {QStringLiteral("status"), 0},
                           {QStringLiteral("message"), API::genericText(0)}};
    }
}

// One reload-and-refresh run for a change signal; the session may go away at any point.
QCoro::Task<> reloadAndRefresh(QPointer<Session> session)
{
    if (!session)
        co_return;
    co_await session->reloadOffThread();
    if (!session)
        co_return;
    co_await session->refreshAccount();
}

// A change that replaces the record's account when it still holds `expected`; a change that
// happened meanwhile wins and nothing is written.
std::function<bool(SharedState::Record &)> replaceAccount(std::optional<SharedState::Account> expected,
                                                           std::optional<SharedState::Account> next)
{
    return [expected = std::move(expected), next = std::move(next)](SharedState::Record &record) {
        if (SharedState::account(record) != expected)
            return false;
        SharedState::setAccount(record, next, SharedState::accountStamp(record));
        return true;
    };
}

// The first try only takes a free lock: the GUI thread never waits for it. A busy lock sends the
// write to the queue, whose tries wait off the GUI thread.
constexpr int firstLockWaitMs = 0;
constexpr auto retryPause = std::chrono::milliseconds(250);

} // namespace

struct Session::PendingWrite {
    RecordWrite operation;
    Change change;
    QDeadlineTimer deadline;
    QPromise<bool> landed;
};

Session::Session(QObject *parent) : Session(SharedState::load(), false, parent) {}

Session::Session(const SharedState::Record &record, QObject *parent) : Session(record, true, parent) {}

Session::Session(const SharedState::Record &record, bool readAgain, QObject *parent) : QObject(parent)
{
    apply(record);
    if (m_storeLocked)
        unlockStore();
    QPointer<Session> weak(this);
    m_observer = std::make_unique<DarwinObserver>(
        QString::fromLatin1(SharedState::sharedChangedNotification), [weak] {
            // Any thread: only queue the work on the GUI thread.
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app, [weak] { auto run = reloadAndRefresh(weak); }, Qt::QueuedConnection);
        });
    if (readAgain)
        readInBackground(record);
}

// Shared by the session and a thread of its own (the unlock, the background read), which may
// outlive it.
struct Session::ThreadWait {
    std::mutex mutex;
    bool abandoned = false;
};

Session::~Session()
{
    for (const auto &wait : {m_unlock, m_backgroundRead}) {
        if (wait) {
            const std::lock_guard guard(wait->mutex);
            wait->abandoned = true;
        }
    }
    for (const auto &write : m_writes) {
        write->landed.addResult(false);
        write->landed.finish();
    }
}

QVariant Session::accountValue() const
{
    if (!m_account)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("token"), m_account->token},
                       {QStringLiteral("email"), m_account->email}};
}

QVariant Session::chartSourceValue() const
{
    return skinValue(m_chartSource);
}

QVariant Session::pendingPickValue() const
{
    return skinValue(m_pendingPick);
}

void Session::reload()
{
    m_reloadShown = ++m_reloadsStarted;
    apply(SharedState::load());
}

QCoro::Task<> Session::reloadOffThread()
{
    QPointer<Session> self(this);
    const quint64 started = ++m_reloadsStarted;
    auto reading = std::make_shared<QPromise<SharedState::Record>>();
    const QFuture<SharedState::Record> record = reading->future();
    reading->start();
    std::thread([reading] {
        reading->addResult(SharedState::load());
        reading->finish();
    }).detach();
    const SharedState::Record loaded = co_await record;
    if (!self)
        co_return;
    // Older than what is shown: every reload still notifies, with the newer values.
    if (started < m_reloadShown) {
        apply(SharedState::Record(m_shown));
        co_return;
    }
    m_reloadShown = started;
    apply(loaded);
}

void Session::readInBackground(const SharedState::Record &shown)
{
    m_backgroundRead = std::make_shared<ThreadWait>();
    std::thread([this, wait = m_backgroundRead, since = m_applied, shown] {
        SharedState::Record record = SharedState::load();
        const std::lock_guard guard(wait->mutex);
        if (wait->abandoned)
            return;
        // Compared before the move: the order of a lambda's init-captures is unspecified.
        const bool changed = record != shown;
        QMetaObject::invokeMethod(
            this,
            [this, since, changed, record = std::move(record)] {
                m_backgroundRead.reset();
                if (changed && m_applied == since)
                    apply(record);
            },
            Qt::QueuedConnection);
    }).detach();
}

void Session::apply(const SharedState::Record &record)
{
    ++m_applied;
    m_shown = record;
    setStoreLocked(record.loadStatus() == KeychainStatus::InteractionNotAllowed);
    const std::optional<SharedState::Account> account = SharedState::account(record);
    if (account != m_account) {
        m_account = account;
        Q_EMIT accountChanged();
    }
    m_extensionOn = SharedState::timestamp(record, QStringLiteral("extSeenAt")).has_value();
    Q_EMIT extensionOnChanged();
    m_seenOnChart = SharedState::timestamp(record, QStringLiteral("extOnChartAt")).has_value();
    Q_EMIT seenOnChartChanged();
    m_chartSource = SharedState::extSource(record);
    Q_EMIT chartSourceChanged();
    m_pendingPick = SharedState::pendingPick(record);
    Q_EMIT pendingPickChanged();
}

QCoro::Task<> Session::refreshAccount()
{
    if (!m_account)
        co_return;
    const SharedState::Account remembered = *m_account;
    QPointer<Session> self(this);

    QString email;
    bool rejected = false;
    bool failed = false;
    try {
        email = co_await API::me(remembered.token);
    } catch (const API::Failure &failure) {
        rejected = failure.status == 401;
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;

    // One write per account change: while the same change is pending, or once it is shown (the
    // account is no longer the one asked about), another answer changes nothing, so a storm of
    // change signals queues no duplicates ahead of the user's writes.
    if (m_account != remembered)
        co_return;
    if (rejected) {
        writeOnce(QStringLiteral("signout\n") + remembered.token, RecordWrite::SignOut,
                  replaceAccount(remembered, std::nullopt));
        co_return;
    }
    if (failed || email.isEmpty() || email == remembered.email)
        co_return;
    writeOnce(QStringLiteral("email\n") + remembered.token + u'\n' + email, RecordWrite::AccountRefresh,
              replaceAccount(remembered, SharedState::Account{remembered.token, email}));
}

QCoro::Task<> Session::signIn(QString email, QString code)
{
    QPointer<Session> self(this);
    const API::SignedIn signedIn =
        co_await API::verifyEmail(normalizedEmail(email), normalizedCode(code));
    if (!self)
        co_return;
    const SharedState::Account account{signedIn.token, signedIn.email};
    if (!SharedState::fitsLimits(account))
        throw API::Failure(500, API::text(API::kSignInUnfinishedText));
    // Named, not a temporary: GCC 12 mishandles temporaries that live across a co_await.
    Change change = [account](SharedState::Record &record) {
        SharedState::setAccount(record, account, SharedState::accountStamp(record));
        return true;
    };
    const QFuture<bool> written = writeRecord(RecordWrite::SignIn, std::move(change));
    const bool landed = co_await written;
    if (!self)
        co_return;
    if (!landed)
        throw API::Failure(500, API::text(API::kSignInUnfinishedText));
    co_await refreshAccount();
}

void Session::signOut()
{
    (void)writeRecord(RecordWrite::SignOut, [](SharedState::Record &record) {
        SharedState::setAccount(record, std::nullopt, SharedState::accountStamp(record));
        return true;
    });
}

QCoro::Task<> Session::deleteAccount()
{
    if (!m_account)
        co_return;
    const SharedState::Account deleted = *m_account;
    QPointer<Session> self(this);
    co_await API::deleteAccount(deleted.token);
    if (!self)
        co_return;
    // Signs out the deleted account only; one signed in meanwhile stays.
    const std::optional<SharedState::Account> now = SharedState::account();
    if (!now || now->token == deleted.token)
        signOut();
    else
        reload();
}

void Session::sendPick(const QString &kind, const QString &id)
{
    if (!SharedState::fitsLimits(SharedState::SkinRef{kind, id})) {
        Q_EMIT recordWriteFailed(RecordWrite::SendPick);
        return;
    }
    const QFuture<bool> landed = writeRecord(RecordWrite::SendPick, [kind, id](SharedState::Record &record) {
        SharedState::setPick(record, kind, id);
        return true;
    });
    // A pick that is still being retried reaches the browser side with a later sync.
    if (!landed.isFinished() || landed.result())
        Safari::openInSafari(Safari::chartPageURL());
}

void Session::writeOnce(const QString &key, RecordWrite operation, Change change)
{
    if (m_mergedWrites.contains(key))
        return;
    QFuture<bool> landed = writeRecord(operation, std::move(change));
    if (landed.isFinished())
        return;
    m_mergedWrites.insert(key);
    QPointer<Session> self(this);
    (void)landed.then(this, [self, key](bool) {
        if (self)
            self->m_mergedWrites.remove(key);
    });
}

QFuture<bool> Session::writeRecord(RecordWrite operation, Change change)
{
    if (m_writes.empty()) {
        const SharedState::Modified first = SharedState::modify(change, firstLockWaitMs);
        if (first.outcome == SharedState::WriteOutcome::Saved)
            reload();
        if (first.written())
            return QtFuture::makeReadyFuture(true);
        if (first.outcome == SharedState::WriteOutcome::StoreLocked) {
            setStoreLocked(true);
            if (operation != RecordWrite::SignIn)
                Q_EMIT recordWriteFailed(operation);
            return QtFuture::makeReadyFuture(false);
        }
    }
    auto write = std::make_shared<PendingWrite>();
    write->operation = operation;
    write->change = std::move(change);
    write->deadline = QDeadlineTimer(m_writeRetryBudgetMs);
    write->landed.start();
    QFuture<bool> future = write->landed.future();
    m_writes.push_back(std::move(write));
    if (!m_draining) {
        m_draining = true;
        auto run = drainWrites();
    }
    return future;
}

QCoro::Task<> Session::drainWrites()
{
    QPointer<Session> self(this);
    while (!m_writes.empty()) {
        const std::shared_ptr<PendingWrite> write = m_writes.front();
        bool landed = false;
        bool done = false;
        while (!done && !write->deadline.hasExpired()) {
            const int waitMs = int(std::max<qint64>(1, write->deadline.remainingTime()));
            const QFuture<std::shared_ptr<SharedState::Lock>> waiting = SharedState::Lock::acquireLater(waitMs);
            const std::shared_ptr<SharedState::Lock> lock = co_await waiting;
            if (!self)
                co_return;
            if (!lock->isHeld())
                continue;
            const SharedState::Modified result = SharedState::modify(*lock, write->change);
            if (result.written()) {
                landed = true;
                done = true;
                if (result.outcome == SharedState::WriteOutcome::Saved)
                    reload();
            } else if (result.outcome == SharedState::WriteOutcome::StoreLocked) {
                setStoreLocked(true);
                done = true;
            } else {
                co_await QCoro::sleepFor(retryPause);
                if (!self)
                    co_return;
            }
        }
        m_writes.pop_front();
        settle(write, landed);
    }
    m_draining = false;
}

void Session::settle(const std::shared_ptr<PendingWrite> &write, bool landed)
{
    write->landed.addResult(landed);
    write->landed.finish();
    if (!landed && write->operation != RecordWrite::SignIn)
        Q_EMIT recordWriteFailed(write->operation);
}

void Session::setStoreLocked(bool locked)
{
    if (locked == m_storeLocked)
        return;
    m_storeLocked = locked;
    // While locked, an unlock made elsewhere (the store's own window, another app) shows at once.
    m_storeWatch.reset();
    if (locked) {
        QPointer<Session> weak(this);
        m_storeWatch = SharedState::keychain()->watch([weak] {
            if (weak)
                auto run = weak->reloadOffThread();
        });
    }
    Q_EMIT storeLockedChanged();
}

void Session::unlockStore()
{
    if (m_unlock)
        return;
    m_unlock = std::make_shared<ThreadWait>();
    // The prompt may stay up indefinitely: wait for it on a thread of its own, holding no lock.
    std::thread([this, keychain = SharedState::keychain(), wait = m_unlock] {
        (void)keychain->unlock(SharedState::baseQuery());
        const std::lock_guard guard(wait->mutex);
        if (!wait->abandoned)
            QMetaObject::invokeMethod(this, &Session::unlockFinished, Qt::QueuedConnection);
    }).detach();
    Q_EMIT unlockingStoreChanged();
}

void Session::unlockFinished()
{
    m_unlock.reset();
    Q_EMIT unlockingStoreChanged();
    reload();  // the record tells whether the store opened
}

bool Session::isChartSource(const QString &kind, const QString &id) const
{
    return isSkin(m_chartSource, kind, id);
}

bool Session::isPendingPick(const QString &kind, const QString &id) const
{
    return isSkin(m_pendingPick, kind, id);
}

QCoro::QmlTask Session::signInTask(const QString &email, const QString &code)
{
    return [](QPointer<Session> self, QString email, QString code) -> QCoro::Task<QVariant> {
        std::exception_ptr error;
        try {
            if (self)
                co_await self->signIn(email, code);
        } catch (...) {
            error = std::current_exception();
        }
        co_return outcome(error);
    }(this, email, code);
}

QCoro::QmlTask Session::deleteAccountTask()
{
    return [](QPointer<Session> self) -> QCoro::Task<QVariant> {
        std::exception_ptr error;
        try {
            if (self)
                co_await self->deleteAccount();
        } catch (...) {
            error = std::current_exception();
        }
        co_return outcome(error);
    }(this);
}

QCoro::QmlTask Session::refreshAccountTask()
{
    return [](QPointer<Session> self) -> QCoro::Task<QVariant> {
        if (self)
            co_await self->refreshAccount();
        co_return outcome({});
    }(this);
}

QString Session::normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QString Session::normalizedCode(const QString &code)
{
    QString digits;
    for (const char32_t c : code.toUcs4()) {
        if (QChar::isNumber(c))
            digits += QString::fromUcs4(&c, 1);
    }
    return digits;
}
