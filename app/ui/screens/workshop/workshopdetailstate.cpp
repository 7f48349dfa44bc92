/*
 * Holds one feed skin and runs the sheet's requests to the service as coroutines: fetching the
 * video, toggling the like and sending a report. Each checks for a signed-in account first, then
 * suspends, and tests a QPointer to this object before touching members again, because the sheet
 * can be destroyed during the wait. The pick for the chart takes another path: it goes through the
 * session, whose failure signal takes the sent flag back.
 */
#include "app/ui/screens/workshop/workshopdetailstate.h"

#include "app/service/api.h"
#include "app/session/session.h"
#include "app/skins/mediaurl.h"
#include "app/ui/screens/workshop/workshopfeedmodel.h"

#include <utility>

WorkshopDetailState::WorkshopDetailState(QObject *parent)
    : ScreenState(parent)
{
    // The title is computed from the sent flag and onChart(), so it has to be announced whenever
    // either moves. A new item changes the id onChart() asks about, so itemChanged runs on through
    // onChartChanged to the title.
    connect(this, &WorkshopDetailState::sentChanged, this,
            &WorkshopDetailState::chartButtonTitleChanged);
    connect(this, &WorkshopDetailState::onChartChanged, this,
            &WorkshopDetailState::chartButtonTitleChanged);
    connect(this, &WorkshopDetailState::itemChanged, this, &WorkshopDetailState::onChartChanged);
}

WorkshopDetailState::~WorkshopDetailState() = default;

void WorkshopDetailState::sessionReplaced()
{
    if (session()) {
        sessionConnect(&Session::chartSourceChanged, this, &WorkshopDetailState::onChartChanged);
        sessionConnect(&Session::recordWriteFailed, this, &WorkshopDetailState::pickFailed);
    }
    // Also needed when the session is gone, since onChart() is then false.
    Q_EMIT onChartChanged();
}

void WorkshopDetailState::setItem(const WorkshopSkin &item)
{
    if (item == m_item)
        return;
    m_item = item;
    Q_EMIT itemChanged();
}

void WorkshopDetailState::setLiked(bool liked)
{
    if (liked == m_liked)
        return;
    m_liked = liked;
    Q_EMIT likedChanged();
}

void WorkshopDetailState::setLikes(qint64 likes)
{
    // The count never goes below zero: a value of -1 is stored as 0.
    likes = std::max<qint64>(likes, 0);
    if (likes == m_likes)
        return;
    m_likes = likes;
    Q_EMIT likesChanged();
}

void WorkshopDetailState::setNote(const QString &note)
{
    // Replaced, never cleared: the same text again is still a new message.
    m_note = note;
    Q_EMIT noteChanged();
}

bool WorkshopDetailState::onChart() const
{
    // Asked of the session on each read and not stored, so it is only as fresh in QML as the
    // onChartChanged signals.
    return session() && session()->isChartSource(QStringLiteral("workshop"), m_item.id);
}

QString WorkshopDetailState::chartButtonTitle() const
{
    if (onChart())
        return tr("On your chart now");
    if (m_sent)
        return tr("Show my chart");
    return tr("Use on my chart");
}

QString WorkshopDetailState::byline() const
{
    // Without a quality the separator is dropped too: creator "ann" gives "by @ann".
    const QString quality = m_item.quality();
    if (quality.isEmpty())
        return tr("by @%1").arg(m_item.creator);
    return tr("by @%1 · %2").arg(m_item.creator, quality);
}

QUrl WorkshopDetailState::posterUrl() const
{
    return WorkshopFeedModel::posterUrl(m_item.posterUrl);
}

QVariantList WorkshopDetailState::reportReasons()
{
    // The table is built once, so the labels are only marked for translation here; tr() below
    // looks them up on each call.
    static const std::pair<const char *, const char *> reasons[] = {
        {"copyright", QT_TR_NOOP("It\u2019s someone else\u2019s work")},
        {"nsfw", QT_TR_NOOP("Sexual content")},
        {"violence", QT_TR_NOOP("Violent or disturbing")},
        {"hate", QT_TR_NOOP("Hateful or harassing")},
        {"spam", QT_TR_NOOP("Spam or misleading")},
        {"other", QT_TR_NOOP("Something else")},
    };
    QVariantList out;
    for (const auto &[code, label] : reasons)
        out.append(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(code)},
                               {QStringLiteral("label"), tr(label)}});
    return out;
}

QCoro::Task<> WorkshopDetailState::runStartVideo()
{
    QPointer self(this);
    if (!session() || !session()->account())
        co_return;
    const QString id = m_item.id;
    const std::optional<WorkshopSkin> fetched =
        co_await API::workshopItem(id, session()->account()->token);
    // The order matters: m_stopped is a member and may be read only once self is known to be
    // alive. The flag catches a stopVideo() made during the wait.
    if (!self || m_stopped || !fetched || !fetched->videoUrl)
        co_return;
    setVideo(*fetched->videoUrl, mediaFallbackURL(*fetched->videoUrl));
}

void WorkshopDetailState::setVideo(const QString &url, const QString &fallback)
{
    // Both URLs share one signal, so a change in either one announces the pair.
    if (url == m_videoUrl && fallback == m_videoFallbackUrl)
        return;
    m_videoUrl = url;
    m_videoFallbackUrl = fallback;
    Q_EMIT videoChanged();
}

void WorkshopDetailState::startVideo()
{
    // Cleared before the request starts, or an earlier stop would discard its answer.
    m_stopped = false;
    runStartVideo();
}

void WorkshopDetailState::stopVideo()
{
    // Clearing the URLs ends the current video; the flag also covers an answer still on its way.
    m_stopped = true;
    setVideo({}, {});
}

QCoro::Task<> WorkshopDetailState::runToggleLike()
{
    QPointer self(this);
    if (!session() || !session()->account()) {
        setNote(tr("Sign in to like skins."));
        co_return;
    }
    const bool was = m_liked;
    // Copied before the wait, so the like signal names the skin that was toggled even if the item
    // is replaced meanwhile.
    const QString id = m_item.id;
    // From 7 likes and no heart, the sheet shows 8 and a heart before the request is sent.
    setLiked(!was);
    setLikes(was ? m_likes - 1 : m_likes + 1);
    try {
        const API::LikeResult result =
            co_await API::likeSkin(id, !was, session()->account()->token);
        if (!self)
            co_return;
        // The service's values replace the guess: if others liked the skin too, 8 may become 10.
        setLiked(result.liked);
        setLikes(result.likes);
        Q_EMIT like(id, result.liked, result.likes);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setLiked(was);
        // Undo the optimistic step on the count as it is now.
        setLikes(was ? m_likes + 1 : m_likes - 1);
        setNote(failureText(e));
    }
}

void WorkshopDetailState::toggleLike()
{
    runToggleLike();
}

void WorkshopDetailState::useOnChart()
{
    // Marks the time of the call, so that pickFailed() can tell a failure inside sendPick() from a
    // later one.
    m_sending = true;
    m_sendFailed = false;
    if (session())
        session()->sendPick(QStringLiteral("workshop"), m_item.id);
    m_sending = false;
    // A repeated send leaves the flag set and emits nothing.
    if (!m_sent && !m_sendFailed) {
        m_sent = true;
        Q_EMIT sentChanged();
    }
}

void WorkshopDetailState::pickFailed(Session::RecordWrite operation)
{
    if (operation != Session::RecordWrite::SendPick)
        return;
    // During the send the sent flag is not yet decided, so the failure is only noted for
    // useOnChart(). After it, the flag is taken back, and the button offers the send again unless
    // the skin is on the chart.
    if (m_sending) {
        m_sendFailed = true;
    } else if (m_sent) {
        m_sent = false;
        Q_EMIT sentChanged();
    }
}

// The code is taken by value because the coroutine keeps its own copy; a reference could outlive
// the caller's string once suspended.
QCoro::Task<> WorkshopDetailState::runSendReport(QString code)
{
    QPointer self(this);
    if (!session() || !session()->account()) {
        setNote(tr("Sign in to report a skin."));
        co_return;
    }
    try {
        co_await API::reportSkin(m_item.id, std::move(code), session()->account()->token);
        if (!self)
            co_return;
        // Stays true once set, so a second report that succeeds emits nothing.
        if (!m_reported) {
            m_reported = true;
            Q_EMIT reportedChanged();
        }
    } catch (const std::exception &e) {
        if (self)
            setNote(failureText(e));
    }
}

void WorkshopDetailState::sendReport(const QString &code)
{
    runSendReport(code);
}
