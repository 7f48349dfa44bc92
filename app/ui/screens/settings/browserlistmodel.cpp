/*
 * Presents browser installs and their connection state as a list model, and serves theme icons to
 * the view through an image provider. Each row keeps a detailed state, which the static helpers
 * reduce to a displayed state, an action and explanatory text when data() is called. setRows() is
 * the way in for new rows: it resets the model when the installs differ and otherwise updates only
 * rows whose state changed.
 */
#include "app/ui/screens/settings/browserlistmodel.h"

#include <QDir>
#include <QIcon>

using BrowserInstalls::Kind;
using Install = BrowserInstalls::Install;

BrowserListModel::BrowserListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int BrowserListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BrowserListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid index, one out of range or one with a parent, so the at() below stays
    // within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.install.name;
    case IconRole:
        if (row.install.icon.isEmpty())
            return QUrl();
        if (QDir::isAbsolutePath(row.install.icon))
            return QUrl::fromLocalFile(row.install.icon);
        return QUrl(QStringLiteral("image://browsericon/") + row.install.icon);
    case KindRole:
        return kindText(row.install.kind);
    case StateRole:
        return QVariant::fromValue(stateOf(row.state));
    case StateTextRole:
        return stateText(stateOf(row.state));
    case DetailRole:
        return detailText(row);
    case ActionRole:
        return QVariant::fromValue(actionOf(row.state));
    case CommandRole:
        // The command exists only in the state whose action is Copy; in other states the role
        // gives an empty string.
        return row.state == BrowserInstalls::State::NeedsPermission
            ? BrowserInstalls::flatpakPermissionCommand(row.install.appId)
            : QString();
    case KeyRole:
        // The app id is added after a space so that installs sharing a key stay distinct: key "k"
        // with app id "a.b" gives "k a.b".
        return row.install.appId.isEmpty() ? row.install.key
                                           : row.install.key + u' ' + row.install.appId;
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowserListModel::roleNames() const
{
    return {{NameRole, "name"},        {IconRole, "icon"},           {KindRole, "kind"},
            {StateRole, "connection"}, {StateTextRole, "stateText"}, {DetailRole, "detail"},
            {ActionRole, "action"},    {CommandRole, "command"},     {KeyRole, "key"}};
}

void BrowserListModel::setRows(const QList<Row> &rows)
{
    // Order counts, because rows are compared pairwise: the same two installs swapped lead to a
    // reset. The size test comes first since std::equal with three iterators would read past the
    // end of a shorter m_rows.
    const bool sameInstalls = rows.size() == m_rows.size()
        && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                      [](const Row &a, const Row &b) { return a.install == b.install; });
    if (!sameInstalls) {
        // A reset makes views rebuild their delegates, so it is kept for a changed set or order of
        // installs. countChanged() follows it even when the number of rows is the same.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].state == m_rows[i].state)
            continue;
        // Stored before the signal, as views read data() again in response. Name, icon, kind and
        // key are left out of the roles because they come from the install alone, which compared
        // equal.
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)),
                           {StateRole, StateTextRole, DetailRole, ActionRole, CommandRole});
    }
}

BrowserListModel::State BrowserListModel::stateOf(BrowserInstalls::State state)
{
    // Three states that the user can resolve share one displayed state; actionOf() and
    // detailText() still tell them apart by the detailed value. A new enumerator not listed here
    // would read as CannotConnect.
    switch (state) {
    case BrowserInstalls::State::Ready:
        return State::Ready;
    case BrowserInstalls::State::NeedsRepair:
    case BrowserInstalls::State::NeedsConnect:
    case BrowserInstalls::State::NeedsPermission:
        return State::NeedsStep;
    case BrowserInstalls::State::NoExtension:
    case BrowserInstalls::State::CannotConnect:
        break;
    }
    return State::CannotConnect;
}

BrowserListModel::Action BrowserListModel::actionOf(BrowserInstalls::State state)
{
    switch (state) {
    case BrowserInstalls::State::NeedsRepair:
        return Action::Repair;
    case BrowserInstalls::State::NeedsConnect:
        return Action::Connect;
    case BrowserInstalls::State::NeedsPermission:
        return Action::Copy;
    // Ready, NoExtension and CannotConnect end here: none of them has a step to offer in the list.
    default:
        return Action::None;
    }
}

QString BrowserListModel::kindText(Kind kind)
{
    switch (kind) {
    case Kind::Package:
        return tr("Package");
    case Kind::Flatpak:
        return tr("Flatpak");
    case Kind::Snap:
        return tr("Snap");
    }
    return {};
}

QString BrowserListModel::stateText(State state)
{
    switch (state) {
    case State::Ready:
        return tr("Ready");
    case State::NeedsStep:
        return tr("Needs one step");
    case State::CannotConnect:
        break;
    }
    return tr("Can\u2019t connect");
}

QString BrowserListModel::detailText(const Row &row)
{
    const QString name = row.install.name;
    switch (row.state) {
    case BrowserInstalls::State::Ready:
        // Only a Flatpak install is started through a launcher in its own folder; the other kinds
        // share the manifest text.
        return row.install.kind == Kind::Flatpak
            //: %1 is the browser's name
            ? tr("%1 starts Lumavesper through the launcher in its own folder.").arg(name)
            : tr("Its manifest is in place and names this copy of Lumavesper.");
    case BrowserInstalls::State::NeedsRepair:
        return tr("Its manifest is missing or names another copy of Lumavesper. Click Repair.");
    case BrowserInstalls::State::NeedsConnect:
        //: %1 is the browser's name
        return tr("If the extension in %1 can\u2019t reach Lumavesper, connect it: Lumavesper puts "
                  "a small "
                  "launcher in this Flatpak\u2019s own folder.")
            .arg(name);
    // One arg() call fills both places, since it replaces every occurrence of the lowest-numbered
    // marker.
    case BrowserInstalls::State::NeedsPermission:
        //: %1 is the browser's name
        return tr("Let %1 start Lumavesper outside its sandbox: run this command, then quit %1 and "
                  "open it "
                  "again.")
            .arg(name);
    case BrowserInstalls::State::NoExtension:
        // The two texts differ in the variable the packager has to set: origins for the Chromium
        // family, ids for any other.
        return row.install.family == BrowserInstalls::Family::Chromium
            ? tr("This copy of Lumavesper allows no extension for Chromium-based browsers. Its "
                 "packager "
                 "names them in LUMAVESPER_EXTENSION_ORIGINS.")
            : tr("This copy of Lumavesper allows no extension for Firefox-based browsers. Its "
                 "packager "
                 "names them in LUMAVESPER_EXTENSION_IDS.");
    case BrowserInstalls::State::CannotConnect:
        //: %1 is the browser's name
        return tr("%1 from the Snap Store can\u2019t start helper programs such as Lumavesper. Use "
                  "%1 from "
                  "your distribution\u2019s packages or from Flathub, or Firefox.")
            .arg(name);
    }
    return {};
}

BrowserIconProvider::BrowserIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap BrowserIconProvider::requestPixmap(const QString &id, QSize *size,
                                           const QSize &requestedSize)
{
    // A size counts as valid when both sides are zero or more, so an unset request of -1 by -1
    // becomes 48 by 48 while 24 by 24 is kept.
    const QSize want = requestedSize.isValid() ? requestedSize : QSize(48, 48);
    QPixmap pixmap = QIcon::fromTheme(id).pixmap(want);
    // Reports the size actually produced, which can be smaller than the one wanted; a name the
    // theme lacks gives a null pixmap and a size of 0 by 0.
    if (size)
        *size = pixmap.size();
    return pixmap;
}
