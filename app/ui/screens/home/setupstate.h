#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "app/session/browserinfo.h"
#include "app/session/session.h"
#include "app/ui/screens/screenstate.h"

// The Home setup checklist: whether the extension is on (Safari's last answer when it gave
// one, else the extension's own report) and whether it has been seen on a chart, the count
// and which step is open. Safari is asked when the card appears and each time the application
// becomes active while the card is on screen.
class SetupState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant macEnabled READ macEnabled NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool seen READ seen NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int open READ open NOTIFY openChanged)
    Q_PROPERTY(int firstNotDone READ firstNotDone NOTIFY changed)

public:
    // Asks Safari for the extension's state; answers true, false or none later, never after
    // context is gone.
    using Query = std::function<void(QObject *context, std::function<void(std::optional<bool>)>)>;

    explicit SetupState(QObject *parent = nullptr);

    // null while Safari's answer is unknown.
    [[nodiscard]] QVariant macEnabled() const;
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] bool seen() const;
    [[nodiscard]] int doneCount() const { return (enabled() ? 1 : 0) + (seen() ? 1 : 0); }
    [[nodiscard]] QString title() const;
    // The expanded step, 1 or 2; 0 when all are collapsed.
    [[nodiscard]] int open() const { return m_open; }
    // The step appearing opens, 1 or 2; 0 when both are done.
    [[nodiscard]] int firstNotDone() const { return !enabled() ? 1 : !seen() ? 2 : 0; }

    void setQuery(Query query) { m_query = std::move(query); }

    // The card appeared: opens the first step not done when none is open, then asks Safari.
    Q_INVOKABLE void appear();
    // The card left the screen: activations no longer ask Safari.
    Q_INVOKABLE void disappear();
    // A click on a step's header: collapses it when open, else opens it alone.
    Q_INVOKABLE void toggle(int step);
    Q_INVOKABLE void askSafari();
    // The application's state changed; becoming active asks Safari again while on screen.
    void applicationStateChanged(Qt::ApplicationState state);

Q_SIGNALS:
    void changed();
    void openChanged();

protected:
    void sessionReplaced() override;

private:
    void setOpen(int open);

    const BrowserInfo m_browser;
    std::optional<bool> m_macEnabled;
    int m_open = 0;
    bool m_onScreen = false;
    Query m_query;
};
