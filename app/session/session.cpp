#include "app/session/session.h"

#include "app/service/api.h"
#include "app/session/offthread.h"
#include "app/session/safari.h"
#include "platform/notify/notifycenter.h"

#include "platform/keychain/keychain.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoro/QCoroFuture>

namespace {

bool isSkin(const std::optional<SharedState::SkinRef> &skin, const QString &kind, const QString &id)
{
    return skin && skin->kind == kind && skin->id == id;
}

// A change that replaces the record's account when it still holds `expected`; a change that
// happened meanwhile wins and nothing is written.
std::function<bool(SharedState::Record &)>
replaceAccount(std::optional<SharedState::Account> expected,
               std::optional<SharedState::Account> next)
{
    return [expected = std::move(expected), next = std::move(next)](SharedState::Record &record) {
        if (SharedState::account(record) != expected)
            return false;
        SharedState::setAccount(record, next, SharedState::accountStamp(record));
        return true;
    };
}

SharedState::Record loadRecord()
{
    return SharedState::load();
}

} // namespace

Session::Session(QObject *parent)
    : Session(std::nullopt, parent)
{
}

Session::Session(SharedState::Record record, QObject *parent)
    : Session(std::optional(std::move(record)), parent)
{
}

Session::Session(std::optional<SharedState::Record> record, QObject *parent)
    : QObject(parent)
{
    m_loadedPromise.start();
    m_loaded = m_loadedPromise.future();
    if (record) {
        apply(*record);
        m_loadedPromise.finish();
        if (m_storeLocked)
            unlockStore();
    }
    QPointer<Session> weak(this);
    m_observer = std::make_unique<DarwinObserver>(
        QString::fromLatin1(SharedState::sharedChangedNotification), [weak] {
            // Any thread: only queue the work on the GUI thread.
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [weak] {
            if (weak)
                auto run = weak->reloadAndRefresh();
                },
                Qt::QueuedConnection);
        });
    if (record) {
        // Started from the event loop: a fast store would otherwise answer inside the
        // constructor, before the caller could show what it started from.
        QMetaObject::invokeMethod(
            this,
            [this, shown = std::move(*record), since = m_applied] {
            auto run = readAgain(shown, since);
            },
            Qt::QueuedConnection);
    } else {
        auto run = readFirst();
    }
}

Session::~Session()
{
    if (!m_loaded.isFinished())
        m_loadedPromise.finish();
}

QCoro::Task<> Session::reload()
{
    QPointer<Session> self(this);
    const quint64 started = ++m_reloadsStarted;
    const QFuture<SharedState::Record> reading = offThread(loadRecord);
    const SharedState::Record loaded = co_await reading;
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

QCoro::Task<> Session::reloadAndRefresh()
{
    QPointer<Session> self(this);
    co_await reload();
    if (self)
        co_await refreshAccount();
}

QCoro::Task<> Session::readAgain(SharedState::Record shown, quint64 since)
{
    QPointer<Session> self(this);
    const QFuture<SharedState::Record> reading = offThread(loadRecord);
    const SharedState::Record record = co_await reading;
    if (self && m_applied == since && record != shown)
        apply(record);
}

QCoro::Task<> Session::readFirst()
{
    QPointer<Session> self(this);
    const QFuture<SharedState::Record> reading = offThread(loadRecord);
    const SharedState::Record record = co_await reading;
    if (!self)
        co_return;
    if (m_applied == 0)
        apply(record);
    m_loadedPromise.finish();
    if (m_storeLocked)
        unlockStore();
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
    m_extensionOn = SharedState::timestamp(record, SharedState::Key::extSeenAt).has_value();
    Q_EMIT extensionOnChanged();
    m_seenOnChart = SharedState::timestamp(record, SharedState::Key::extOnChartAt).has_value();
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
        const QFuture<void> written =
            writeOnce(QStringLiteral("signout\n") + remembered.token, RecordWrite::SignOut,
                      replaceAccount(remembered, std::nullopt));
        co_await written;
        co_return;
    }
    if (failed || email.isEmpty() || email == remembered.email)
        co_return;
    const QFuture<void> written = writeOnce(
        QStringLiteral("email\n") + remembered.token + u'\n' + email, RecordWrite::AccountRefresh,
        replaceAccount(remembered, SharedState::Account{remembered.token, email}));
    co_await written;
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
    const QFuture<bool> written = write(RecordWrite::SignIn, std::move(change));
    const bool landed = co_await written;
    if (!self)
        co_return;
    if (!landed)
        throw API::Failure(500, API::text(API::kSignInUnfinishedText));
    co_await refreshAccount();
}

QFuture<bool> Session::signOut()
{
    return write(RecordWrite::SignOut, [](SharedState::Record &record) {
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
    const QFuture<std::optional<SharedState::Account>> reading =
        offThread([] { return SharedState::account(); });
    const std::optional<SharedState::Account> now = co_await reading;
    if (!self)
        co_return;
    if (!now || now->token == deleted.token) {
        const QFuture<bool> signedOut = signOut();
        co_await signedOut;
    } else {
        co_await reload();
    }
}

QFuture<bool> Session::sendPick(const QString &kind, const QString &id)
{
    if (!SharedState::fitsLimits(SharedState::SkinRef{kind, id})) {
        Q_EMIT recordWriteFailed(RecordWrite::SendPick);
        return QtFuture::makeReadyFuture(false);
    }
    Change change = [kind, id](SharedState::Record &record) {
        SharedState::setPick(record, kind, id);
        return true;
    };
    // A pick that is still being retried reaches the browser side with a later sync; one the
    // locked store refused does not.
    return write(RecordWrite::SendPick, std::move(change),
                 [](std::optional<RecordWriter::Outcome> ended) {
        if (ended != RecordWriter::Outcome::StoreLocked)
            Safari::openInSafari(Safari::chartPageURL());
    });
}

QFuture<void> Session::writeOnce(const QString &key, RecordWrite operation, Change change)
{
    if (m_mergedWrites.contains(key))
        return QtFuture::makeReadyFuture();
    m_mergedWrites.insert(key);
    auto ready = std::make_shared<QPromise<void>>();
    ready->start();
    QFuture<void> future = ready->future();
    const auto settleReady = [ready] {
        if (!ready->future().isFinished())
            ready->finish();
    };
    QFuture<bool> landed = write(
        operation, std::move(change),
        [settleReady](std::optional<RecordWriter::Outcome> ended) {
        if (!ended)
            settleReady();
        },
        key);
    (void)landed.then([settleReady](bool) { settleReady(); });
    return future;
}

QFuture<bool> Session::write(RecordWrite operation, Change change,
                             RecordWriter::FirstTried firstTried, const QString &mergeKey)
{
    auto landed = std::make_shared<QPromise<bool>>();
    landed->start();
    QFuture<bool> future = landed->future();
    auto run = settle(m_writer.write(std::move(change), std::move(firstTried)), operation, landed,
                      mergeKey);
    return future;
}

QCoro::Task<> Session::settle(QFuture<RecordWriter::Outcome> written, RecordWrite operation,
                              std::shared_ptr<QPromise<bool>> landed, QString mergeKey)
{
    QPointer<Session> self(this);
    const RecordWriter::Outcome outcome = co_await written;
    const auto finish = [&landed](bool value) {
        landed->addResult(value);
        landed->finish();
    };
    if (!self) {
        finish(false);
        co_return;
    }
    if (!mergeKey.isEmpty())
        m_mergedWrites.remove(mergeKey);
    if (outcome == RecordWriter::Outcome::Saved) {
        co_await reload();
        finish(true);
        co_return;
    }
    if (outcome == RecordWriter::Outcome::Unchanged) {
        finish(true);
        co_return;
    }
    if (outcome == RecordWriter::Outcome::StoreLocked)
        setStoreLocked(true);
    if (operation != RecordWrite::SignIn)
        Q_EMIT recordWriteFailed(operation);
    finish(false);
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
                auto run = weak->reload();
        });
    }
    Q_EMIT storeLockedChanged();
}

void Session::unlockStore()
{
    if (m_unlocking)
        return;
    m_unlocking = true;
    Q_EMIT unlockingStoreChanged();
    auto run = unlock();
}

QCoro::Task<> Session::unlock()
{
    QPointer<Session> self(this);
    // The prompt may stay up indefinitely; the answer of one the session outlived is ignored.
    const QFuture<int> unlocking = offThread([keychain = SharedState::keychain()] {
        return keychain->unlock(SharedState::baseQuery());
    });
    co_await unlocking;
    if (const int status = unlocking.result(); status != KeychainStatus::Success)
        qCWarning(lcKeyring) << "store not unlocked, status" << status;
    if (!self)
        co_return;
    m_unlocking = false;
    Q_EMIT unlockingStoreChanged();
    co_await reload(); // the record tells whether the store opened
}

bool Session::isChartSource(const QString &kind, const QString &id) const
{
    return isSkin(m_chartSource, kind, id);
}

bool Session::isPendingPick(const QString &kind, const QString &id) const
{
    return isSkin(m_pendingPick, kind, id);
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
