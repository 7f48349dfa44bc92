/*
 * Stores the window frame and a sort choice in one INI file, and fits a stored frame to the
 * present screens. WindowMemory writes the frame through save(), reached from a timer, the close
 * event and application quit. On the next start rememberedGeometry() reads it back and fitted()
 * turns it into a frame that can be used.
 */
#include "app/ui/windowmemory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace AppMemory {

QString file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/lumavesper/lumavesper.conf");
}

QString workshopSort()
{
    const QString sort =
        QSettings(file(), QSettings::IniFormat).value(QStringLiteral("workshop/sort")).toString();
    // A missing or unknown stored value falls back to "top".
    return sort == QLatin1String("new") ? sort : QStringLiteral("top");
}

void setWorkshopSort(const QString &sort)
{
    QSettings(file(), QSettings::IniFormat).setValue(QStringLiteral("workshop/sort"), sort);
}

QRect fitted(const QRect &remembered, const QSize &minimum, const QList<QRect> &screens)
{
    if (!remembered.isValid() || screens.isEmpty())
        return {};
    // The screen that holds most of it, else the first (primary) one.
    QRect screen = screens.constFirst();
    qint64 best = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(remembered);
        // Widened before multiplying so the area cannot overflow an int. No overlap gives 0, which
        // never beats best, and a tie keeps the earlier screen.
        const qint64 area = qint64(common.width()) * common.height();
        if (area > best) {
            best = area;
            screen = s;
        }
    }
    // The screen limit wins over the minimum: with a minimum of 480x640, a remembered 3000x500
    // becomes 1920x640 on a 1920x1080 screen, and 400x600 on a 400x600 one.
    QSize size = remembered.size().expandedTo(minimum).boundedTo(screen.size());
    size = size.expandedTo(minimum.boundedTo(screen.size()));
    QRect frame(remembered.topLeft(), size);
    // The size already fits, so moving one edge inside cannot push the opposite one out. On a
    // screen spanning 0 to 1919, an 800-wide frame at x 1800 moves to 1120.
    if (frame.right() > screen.right())
        frame.moveRight(screen.right());
    if (frame.bottom() > screen.bottom())
        frame.moveBottom(screen.bottom());
    if (frame.left() < screen.left())
        frame.moveLeft(screen.left());
    if (frame.top() < screen.top())
        frame.moveTop(screen.top());
    return frame;
}

} // namespace AppMemory

namespace {
const QString kGeometry = QStringLiteral("window/geometry");
}

WindowMemory::WindowMemory(QWindow *window)
    : QObject(window)
    , m_window(window)
{
    // Written a moment after the last move or resize, and when the app quits.
    auto *later = new QTimer(this);
    later->setSingleShot(true);
    later->setInterval(400);
    connect(later, &QTimer::timeout, this, &WindowMemory::save);
    // Each change restarts the 400 ms wait, so a drag is written once. The overload without
    // arguments is chosen because these signals carry an int that start(int) would take as the
    // interval.
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, later, qOverload<>(&QTimer::start));
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowMemory::save);
    window->installEventFilter(this);
}

bool WindowMemory::eventFilter(QObject *watched, QEvent *event)
{
    // Still shown while it closes.
    if (watched == m_window && event->type() == QEvent::Close)
        save();
    // The base returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

WindowMemory::~WindowMemory() = default;

void WindowMemory::save()
{
    // Skipping these states keeps the last ordinary frame in the file.
    if (!m_window || !m_window->isVisible()
        || (m_window->windowStates() & (Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    QSettings settings(AppMemory::file(), QSettings::IniFormat);
    settings.setValue(kGeometry, m_window->geometry());
}

namespace AppMemory {
QRect rememberedGeometry()
{
    return QSettings(file(), QSettings::IniFormat).value(kGeometry).toRect();
}
} // namespace AppMemory
