#include "app/ui/launchactivation.h"

#include "platform/desktop/activation.h"
#include "platform/desktop/browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputEvent>
#include <QSysInfo>

namespace {

// Startup ids are one word of printable ASCII: anything else in a program's name goes.
QByteArray idWord(const QString &text)
{
    QByteArray word;
    for (const QChar c : text) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'-' && c != u'_')
            word += char(c.unicode());
    }
    return word.isEmpty() ? QByteArrayLiteral("browser") : word;
}

} // namespace

LaunchActivation::LaunchActivation(QGuiApplication &app)
    : QObject(&app)
    , m_x11(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    app.installEventFilter(this);
    Desktop::setActivationSource([this](const QString &program) {
        Desktop::Activation activation;
        activation.startupId = startupId(program);
        return activation;
    });
    // Links in the screens open through Qt.openUrlExternally: through the same launch as the
    // app's other pages, so the browser gets the startup id too (Qt's own way passes none).
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
}

void LaunchActivation::openUrl(const QUrl &url)
{
    (void)Desktop::openWithDefaultHandler(url);
}

LaunchActivation::~LaunchActivation()
{
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        QDesktopServices::unsetUrlHandler(scheme);
    Desktop::setActivationSource({});
}

QByteArray LaunchActivation::startupId(const QString &program)
{
    if (!m_x11 || m_userTime == 0)
        return {};
    return QByteArrayLiteral("lumavesper-") + QByteArray::number(QCoreApplication::applicationPid())
        + '-' + idWord(QSysInfo::machineHostName()) + '-'
        + idWord(QFileInfo(program).completeBaseName()) + '-' + QByteArray::number(++m_sequence)
        + "_TIME" + QByteArray::number(m_userTime);
}

bool LaunchActivation::eventFilter(QObject *watched, QEvent *event)
{
    // On X11, Qt stamps input events with the server's time of the event.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        // The latest, not the largest: the server's clock wraps round after 49 days.
        if (const quint64 time = static_cast<QInputEvent *>(event)->timestamp())
            m_userTime = time;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
