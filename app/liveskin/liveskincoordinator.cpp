/*
 * Hands skin ids to the preview page as small scripts and exposes the page's URL, profile and
 * start check by forwarding to LiveSkinWeb. An id passes from show() through script() and
 * stringLiteral() to the view's runJavaScript. Both m_ready and m_view must be set before anything
 * is sent, and navigationFinished() replays the id held in m_want.
 */
#include "app/liveskin/liveskincoordinator.h"

#include "app/liveskin/liveskinweb.h"

#include <QMetaObject>
#include <QQuickWebEngineProfile>

void LiveSkinCoordinator::setView(QObject *view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QUrl LiveSkinCoordinator::pageUrl()
{
    return LiveSkinWeb::pageUrl();
}

QQuickWebEngineProfile *LiveSkinCoordinator::profile()
{
    return LiveSkinWeb::profile();
}

QObject *LiveSkinCoordinator::profileObject()
{
    return LiveSkinWeb::profile();
}

void LiveSkinCoordinator::show(const QString &id)
{
    // Stored before the readiness check, so an id requested too early is still there for
    // navigationFinished() to send.
    if (id != m_want) {
        m_want = id;
        Q_EMIT wantChanged();
    }
    if (!m_ready || !m_view)
        return;
    QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script(id)));
}

void LiveSkinCoordinator::navigationFinished()
{
    if (!m_ready) {
        m_ready = true;
        Q_EMIT readyChanged();
    }
    // Runs on every finished navigation, so a reloaded page gets the id again; m_want is
    // unchanged, so wantChanged stays quiet.
    show(m_want);
}

QString LiveSkinCoordinator::script(const QString &id)
{
    // The && makes the script a no-op when the page has not defined lvShow.
    return QStringLiteral("window.lvShow && window.lvShow(") + stringLiteral(id) + QLatin1Char(')');
}

QString LiveSkinCoordinator::stringLiteral(const QString &id)
{
    QString out;
    out.reserve(id.size() + 2);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0:
            // "\0" before a digit would read as an octal escape (an error in strict code).
            out += i + 1 < id.size() && id.at(i + 1) >= QLatin1Char('0')
                    && id.at(i + 1) <= QLatin1Char('9')
                ? QLatin1String("\\x00")
                : QLatin1String("\\0");
            break;
        default:
            // Other control characters and the two characters that end a line in a script.
            if (c.category() == QChar::Other_Control || c.unicode() == 0x2028
                || c.unicode() == 0x2029 || c.isSurrogate()) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

bool LiveSkinSupport::webViewCanStart()
{
    return LiveSkinWeb::webViewCanStart();
}

void LiveSkinSupport::prepare()
{
    // Checked first because creating the profile starts the engine; the returned pointer is not
    // needed.
    if (LiveSkinWeb::webViewCanStart())
        static_cast<void>(LiveSkinWeb::profile());
}
