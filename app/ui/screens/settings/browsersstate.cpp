/*
 * Looks for installed browsers, works out how each one stands with the native messaging host, and
 * gives the rows to the list model. refresh() does this work, and setHost(), repair(),
 * connectFlatpak(), a return to the active state and the session's extensionOnChanged all lead to
 * it. The host path, ids and origins kept here go into the status checks as well as the writes, so
 * both judge by the same values.
 */
#include "app/ui/screens/settings/browsersstate.h"

#include "app/session/safari.h"
#include "app/session/session.h"
#include "platform/desktop/nativehost.h"
#include "platform/settings.h"
#include "shared-state/sharedstate.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

BrowsersState::BrowsersState(QObject *parent)
    : ScreenState(parent)
    , m_host(Safari::hostPath())
    , m_ids(Settings::extensionIds())
    , m_origins(Settings::extensionOrigins())
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &BrowsersState::applicationStateChanged);
}

QString BrowsersState::notice() const
{
    // The Chromium-family rows say it themselves.
    const QList<BrowserListModel::Row> &rows = m_model.rows();
    // The notice depends on the model's rows as well as on the origins, so refresh() can change
    // it. With no origins and no browsers found, any_of is false and the notice is shown.
    if (!NativeHost::chromiumOrigins(m_origins).isEmpty()
        || std::any_of(rows.cbegin(), rows.cend(), [](const BrowserListModel::Row &row) {
               return row.install.family == BrowserInstalls::Family::Chromium;
           }))
        return {};
    return tr("This copy of Lumavesper allows no extension for Chromium-based browsers (Chrome, "
              "Chromium, "
              "Brave, Vivaldi, Edge), so none of them can connect. Its packager names them in "
              "LUMAVESPER_EXTENSION_ORIGINS.");
}

void BrowsersState::setHost(const QString &hostPath, const QStringList &extensionIds,
                            const QStringList &extensionOrigins)
{
    m_host = hostPath;
    m_ids = extensionIds;
    m_origins = extensionOrigins;
    // refresh() takes its earlier notice after the origins have changed, so a change they cause
    // has to be signalled here.
    Q_EMIT noticeChanged();
    refresh();
}

void BrowsersState::refresh()
{
    QList<BrowserListModel::Row> rows;
    for (const BrowserInstalls::Install &install : BrowserInstalls::detect())
        rows.append({install, BrowserInstalls::status(install, m_host, m_ids, m_origins).state});
    // Read before setRows(), because notice() looks at the model's rows and would afterwards
    // compare equal to itself.
    const QString before = notice();
    m_model.setRows(rows);
    if (notice() != before)
        Q_EMIT noticeChanged();

    // The text ages while the timestamp stays the same, so it is the text that is compared, not
    // the time.
    const QString text = lastRunText(SharedState::timestamp(SharedState::Key::extSeenAt), m_now());
    if (text != m_lastRun) {
        m_lastRun = text;
        Q_EMIT lastRunChanged();
    }
}

void BrowsersState::repair()
{
    // What the app writes when its window opens, for this section's host and ids.
    NativeHost::install(m_host, m_ids, m_origins, NativeHost::targets(Settings::manifestDirs()));
    BrowserInstalls::repairConnectedFlatpaks(BrowserInstalls::detect(), m_host, m_ids, m_origins);
    refresh();
}

void BrowsersState::connectFlatpak(int row)
{
    // The row is only a position handed in by the caller, and QList::at() needs one inside the
    // current list.
    if (row < 0 || row >= m_model.count())
        return;
    BrowserInstalls::connectFlatpak(m_model.rows().at(row).install, m_host, m_ids, m_origins);
    refresh();
}

void BrowsersState::copyCommand(int row)
{
    const QString command =
        m_model.data(m_model.index(row), BrowserListModel::CommandRole).toString();
    if (command.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(command);
    // Signalled even when the same command is copied again.
    m_copied = command;
    Q_EMIT copiedChanged();
}

QString BrowsersState::relativeText(const QDateTime &then, const QDateTime &now)
{
    // Adding half a unit before dividing rounds to the nearest: 100 seconds give (100 + 30) / 60 =
    // 2 minutes. Each check relies on the shorter ones above having returned. A time ahead of now
    // makes seconds negative and ends in the first.
    const qint64 seconds = then.secsTo(now);
    const qint64 minutes = (seconds + 30) / 60;
    const qint64 hours = (seconds + 1800) / 3600;
    const qint64 days = (seconds + 43200) / 86400;
    if (seconds < 45)
        return tr("just now");
    if (seconds < 90)
        return tr("a minute ago");
    if (minutes < 45)
        return tr("%n minutes ago", nullptr, int(minutes));
    if (minutes < 90)
        return tr("an hour ago");
    if (hours < 22)
        return tr("%n hours ago", nullptr, int(hours));
    if (hours < 36)
        return tr("yesterday");
    return tr("%n days ago", nullptr, int(days));
}

QString BrowsersState::lastRunText(const std::optional<QDateTime> &then, const QDateTime &now)
{
    if (!then)
        return tr("The extension hasn\u2019t run yet.");
    //: %1 is a time relative to now, "a minute ago"
    return tr("The extension last ran %1.").arg(relativeText(*then, now));
}

void BrowsersState::sessionReplaced()
{
    // Nothing shown here is read from the session; its signal only prompts another look.
    if (session())
        sessionConnect(&Session::extensionOnChanged, this, &BrowsersState::refresh);
}

void BrowsersState::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        refresh();
}
