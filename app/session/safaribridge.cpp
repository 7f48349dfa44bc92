#include "app/session/safaribridge.h"

#include "app/session/safari.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <optional>

SafariBridge::SafariBridge(QObject *parent) : QObject(parent) {}

SafariBridge::~SafariBridge()
{
    // Lets a pending alert's task finish instead of waiting forever.
    Q_EMIT alertDismissed();
    if (m_presenting)
        Safari::setAlertPresenter({});
}

QString SafariBridge::chartPageURL() const
{
    return Safari::chartPageURL();
}

QString SafariBridge::mediaPageURL() const
{
    return Safari::mediaPageURL();
}

QString SafariBridge::extensionIdentifier() const
{
    return QString::fromLatin1(Safari::extensionIdentifier);
}

void SafariBridge::registerAppBundle()
{
    Safari::registerAppBundle();
}

void SafariBridge::openSafariExtensionSettings()
{
    Safari::openSafariExtensionSettings();
}

void SafariBridge::openInSafari(const QString &url)
{
    Safari::openInSafari(url);
}

QCoro::QmlTask SafariBridge::querySafariExtensionEnabled()
{
    QPointer<SafariBridge> self(this);
    Safari::querySafariExtensionEnabled(this, [self](std::optional<bool> enabled) {
        if (self)
            Q_EMIT self->extensionStateAnswered(enabled ? QVariant(*enabled) : QVariant::fromValue(nullptr));
    });
    // The answer is queued, so the task is waiting for it before it can arrive.
    return [](SafariBridge *bridge) -> QCoro::Task<QVariant> {
        co_return co_await qCoro(bridge, &SafariBridge::extensionStateAnswered);
    }(this);
}

void SafariBridge::presentAlerts()
{
    m_presenting = true;
    QPointer<SafariBridge> self(this);
    Safari::setAlertPresenter([self](QString title, QString body) -> QCoro::Task<> {
        if (!self)
            co_return;
        SafariBridge *bridge = self.data();
        Q_EMIT bridge->alertRequested(title, body);
        if (self)
            co_await qCoro(bridge, &SafariBridge::alertDismissed);
    });
}

void SafariBridge::alertClosed()
{
    Q_EMIT alertDismissed();
}
