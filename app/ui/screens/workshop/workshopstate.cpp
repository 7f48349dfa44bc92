/*
 * Loads the feed for the chosen sort and decides from the busy flag, the error and the row count
 * which body is shown. Each load takes a new generation number and compares it after each wait, so
 * a run overtaken by a newer one stops without touching the feed, the error or the busy flag. The
 * sort is kept in AppMemory and read back on construction.
 */
#include "app/ui/screens/workshop/workshopstate.h"

#include "app/service/api.h"
#include "app/session/session.h"
#include "app/ui/windowmemory.h"

WorkshopState::WorkshopState(QObject *parent)
    : ScreenState(parent)
    , m_sort(AppMemory::workshopSort())
{
    // body() is computed from these three inputs, so a change in any of them announces it.
    connect(this, &ScreenState::busyChanged, this, &WorkshopState::bodyChanged);
    connect(this, &ScreenState::errorChanged, this, &WorkshopState::bodyChanged);
    connect(&m_feed, &WorkshopFeedModel::countChanged, this, &WorkshopState::bodyChanged);
}

WorkshopState::~WorkshopState() = default;

void WorkshopState::sessionReplaced()
{
    m_feed.setSession(session());
}

void WorkshopState::setSort(const QString &sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    AppMemory::setWorkshopSort(sort);
    Q_EMIT sortChanged();
    reload();
}

WorkshopState::Body WorkshopState::body() const
{
    // Existing tiles win: with rows present, both a failed and a running load show the grid. An
    // empty feed shows the error, placeholders while busy, or an empty grid.
    const bool empty = m_feed.rowCount() == 0;
    if (hasError() && empty)
        return Body::Error;
    if (!empty || !busy())
        return Body::Grid;
    return Body::Placeholders;
}

QString WorkshopState::submissionText()
{
    return tr("Submit your own skin on %1").arg(API::base().host());
}

QUrl WorkshopState::submissionUrl()
{
    const QUrl base = API::base();
    return base.isEmpty() ? QUrl() : base.resolved(QUrl(QStringLiteral("/workshop/submit")));
}

QCoro::Task<> WorkshopState::load()
{
    QPointer self(this);
    // A newer run (a sort change) makes this one write nothing more.
    const quint64 generation = ++m_generation;
    const QString sort = m_sort;
    setBusy(true);
    setError(QString());
    try {
        QList<WorkshopSkin> items = co_await API::workshopFeed(sort);
        // self comes first, since m_generation belongs to an object that may be gone.
        if (!self || generation != m_generation)
            co_return;
        // The tiles appear before the liked set is asked for; if that second request fails, they
        // stay and only the error is set.
        m_feed.setItems(items);
        if (session() && session()->account()) {
            QSet<QString> liked = co_await API::workshopLikes(session()->account()->token);
            if (!self || generation != m_generation)
                co_return;
            m_feed.setLiked(liked);
        }
    } catch (const std::exception &e) {
        if (!self || generation != m_generation)
            co_return;
        setError(failureText(e));
    }
    // An overtaken run has returned before this, so the newer run's busy flag stays on.
    setBusy(false);
}

void WorkshopState::reload()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine, while
    // captures would die with the temporary lambda at the first wait.
    [](QPointer<WorkshopState> self) -> QCoro::Task<> {
        co_await self->load();
        if (self)
            Q_EMIT self->loaded();
    }(this);
}

void WorkshopState::recordLike(const QString &id, bool liked, qint64 count)
{
    m_feed.recordLike(id, liked, count);
}
