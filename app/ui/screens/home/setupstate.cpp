/*
 * Tracks a two-step checklist from two sources: the answer of an asynchronous query and the
 * session's own flags. Either source changing emits changed(), from which the count, title and
 * first unfinished step are read again. The open step is separate state and moves only through
 * setOpen().
 */
#include "app/ui/screens/home/setupstate.h"

#include "app/session/safari.h"
#include "app/session/session.h"

#include <QGuiApplication>

SetupState::SetupState(QObject *parent)
    : ScreenState(parent)
    , m_query(&Safari::querySafariExtensionEnabled)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &SetupState::applicationStateChanged);
}

void SetupState::sessionReplaced()
{
    if (session()) {
        sessionConnect(&Session::extensionOnChanged, this, &SetupState::changed);
        sessionConnect(&Session::seenOnChartChanged, this, &SetupState::changed);
    }
    Q_EMIT changed();
}

QVariant SetupState::macEnabled() const
{
    return m_macEnabled ? QVariant(*m_macEnabled) : QVariant::fromValue(nullptr);
}

bool SetupState::enabled() const
{
    // A stored answer wins even against the session: false here with extensionOn() true still
    // gives false.
    if (m_macEnabled)
        return *m_macEnabled;
    return session() && session()->extensionOn();
}

bool SetupState::seen() const
{
    return session() && session()->seenOnChart();
}

QString SetupState::title() const
{
    //: %1 is the browser's name, or "your browser"
    return doneCount() == 2 ? tr("All set") : tr("Set up %1").arg(m_browser.name());
}

void SetupState::appear()
{
    m_onScreen = true;
    // A step already open is kept. With both steps done firstNotDone() is 0, so nothing opens.
    if (m_open == 0)
        setOpen(firstNotDone());
    askSafari();
}

void SetupState::disappear()
{
    m_onScreen = false;
}

void SetupState::toggle(int step)
{
    // With step 1 open, toggle(1) gives 0 and toggle(2) gives 2.
    setOpen(m_open == step ? 0 : step);
}

void SetupState::askSafari()
{
    if (!m_query)
        return;
    m_query(this, [this](std::optional<bool> answer) {
        // An empty answer replaces an earlier one too, which returns enabled() to the session's
        // report.
        m_macEnabled = answer;
        Q_EMIT changed();
    });
}

void SetupState::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && m_onScreen)
        askSafari();
}

void SetupState::setOpen(int open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}
