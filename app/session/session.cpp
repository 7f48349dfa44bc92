#include "app/session/session.h"

#include "app/service/api.h"
#include "app/session/safari.h"
#include "platform/notify/notifycenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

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
    session->reload();
    if (!session)
        co_return;
    co_await session->refreshAccount();
}

// Replaces the record's account when it still holds `expected`, under the record's lock; a
// change that happened meanwhile wins. Returns whether it wrote.
bool replaceAccount(const std::optional<SharedState::Account> &expected,
                    const std::optional<SharedState::Account> &next)
{
    SharedState::Lock lock;
    SharedState::Record record = SharedState::load();
    if (SharedState::account(record) != expected)
        return false;
    SharedState::setAccount(record, next, SharedState::nowMs());
    SharedState::save(record);
    return true;
}

} // namespace

Session::Session(QObject *parent) : QObject(parent)
{
    reload();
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
}

Session::~Session() = default;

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
    const SharedState::Record record = SharedState::load();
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

    if (rejected) {
        if (replaceAccount(remembered, std::nullopt))
            reload();
        co_return;
    }
    if (failed || email.isEmpty() || email == remembered.email)
        co_return;
    if (replaceAccount(remembered, SharedState::Account{remembered.token, email}))
        reload();
}

QCoro::Task<> Session::signIn(QString email, QString code)
{
    QPointer<Session> self(this);
    const API::SignedIn signedIn =
        co_await API::verifyEmail(normalizedEmail(email), normalizedCode(code));
    if (!self)
        co_return;
    {
        SharedState::Lock lock;
        SharedState::Record record = SharedState::load();
        SharedState::setAccount(record, SharedState::Account{signedIn.token, signedIn.email},
                                SharedState::nowMs());
        SharedState::save(record);
    }
    reload();
    co_await refreshAccount();
}

void Session::signOut()
{
    {
        SharedState::Lock lock;
        SharedState::Record record = SharedState::load();
        SharedState::setAccount(record, std::nullopt, SharedState::nowMs());
        SharedState::save(record);
    }
    reload();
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
    {
        SharedState::Lock lock;
        SharedState::Record record = SharedState::load();
        SharedState::setPick(record, kind, id);
        SharedState::save(record);
    }
    reload();
    Safari::openInSafari(Safari::chartPageURL());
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
