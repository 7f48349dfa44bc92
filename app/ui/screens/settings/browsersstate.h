#pragma once

#include "app/ui/screens/screenstate.h"
#include "app/ui/screens/settings/browserlistmodel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The Browsers section of Settings: every browser install found and its connection to the host
// (BrowserListModel), when the extension last ran (the record's "extSeenAt"), and the actions:
// Repair (rewrite the manifests), connect a Flatpak, copy the permission command. Found again
// each time the section appears and when the application becomes active.
class BrowsersState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BrowserListModel *browsers READ browsers CONSTANT)
    Q_PROPERTY(QString lastRun READ lastRun NOTIFY lastRunChanged)
    // Said when this copy allows no Chromium-family extension and no Chromium-family row says
    // so; empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)

public:
    explicit BrowsersState(QObject *parent = nullptr);

    [[nodiscard]] BrowserListModel *browsers() { return &m_model; }
    [[nodiscard]] QString lastRun() const { return m_lastRun; }
    [[nodiscard]] QString notice() const;
    // The command last copied, for the row that shows "Copied".
    [[nodiscard]] QString copied() const { return m_copied; }

    // What the section works with; the app's own by default (the running host, the settings).
    void setHost(const QString &hostPath, const QStringList &extensionIds,
                 const QStringList &extensionOrigins);
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    Q_INVOKABLE void refresh();
    // Rewrites this user's manifests and the launchers of connected Flatpaks, then refreshes.
    Q_INVOKABLE void repair();
    // Connects the Flatpak of that row (writes its launcher and manifest), then refreshes.
    Q_INVOKABLE void connectFlatpak(int row);
    // Puts the row's command on the clipboard.
    Q_INVOKABLE void copyCommand(int row);

    // "just now", "a minute ago", "5 minutes ago", "an hour ago", "3 hours ago", "yesterday",
    // "4 days ago"; a time ahead of now reads as just now.
    [[nodiscard]] static QString relativeText(const QDateTime &then, const QDateTime &now);
    // "The extension last ran a minute ago." or "The extension hasn’t run yet."
    [[nodiscard]] static QString lastRunText(const std::optional<QDateTime> &then,
                                             const QDateTime &now);

Q_SIGNALS:
    void lastRunChanged();
    void noticeChanged();
    void copiedChanged();

protected:
    void sessionReplaced() override;

private:
    void applicationStateChanged(Qt::ApplicationState state);

    BrowserListModel m_model;
    QString m_host;
    QStringList m_ids;
    QStringList m_origins;
    QString m_lastRun;
    QString m_copied;
    std::function<QDateTime()> m_now;
};
