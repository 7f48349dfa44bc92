#pragma once

#include "platform/desktop/browserinstalls.h"

#include <QAbstractListModel>
#include <QQuickImageProvider>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The Browsers section's rows: one per browser install found (platform/desktop/
// browserinstalls.h), with its name and icon from its desktop entry, how it is installed, and
// whether it can reach the host: ready, needs one step (which one), or cannot connect (why).
class BrowserListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by BrowsersState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        IconRole,      // url: image://browsericon/NAME for a theme icon, a file URL, or empty
        KindRole,      // "Package", "Flatpak", "Snap"
        StateRole,     // State
        StateTextRole, // "Ready", "Needs one step", "Can’t connect"
        DetailRole,    // the step to take, or why it cannot connect
        ActionRole,    // Action
        CommandRole,   // the command to run, for Action::Copy
        KeyRole,       // the install's key and app id, for tests and actions
    };
    enum class State { Ready, NeedsStep, CannotConnect };
    Q_ENUM(State)
    enum class Action { None, Repair, Connect, Copy };
    Q_ENUM(Action)

    struct Row {
        BrowserInstalls::Install install;
        BrowserInstalls::State state;
        bool operator==(const Row &) const = default;
    };

    explicit BrowserListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }

    // Replaces the rows: rows that stay the same keep their place unsignalled where possible,
    // changed states signal only their row.
    void setRows(const QList<Row> &rows);
    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }

    [[nodiscard]] static State stateOf(BrowserInstalls::State state);
    [[nodiscard]] static Action actionOf(BrowserInstalls::State state);
    [[nodiscard]] static QString kindText(BrowserInstalls::Kind kind);
    [[nodiscard]] static QString stateText(State state);
    [[nodiscard]] static QString detailText(const Row &row);

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// image://browsericon/NAME: the icon theme's NAME, as the desktop entry names it.
class BrowserIconProvider : public QQuickImageProvider
{
public:
    BrowserIconProvider();
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
