#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWindow>

// The app's own remembered choices, in ~/.config/lumavesper/lumavesper.conf: the window's size
// and (where the display lets an app place its windows, X11) its place, and the Workshop's sort.
namespace AppMemory {

[[nodiscard]] QString file();
[[nodiscard]] QString workshopSort();
void setWorkshopSort(const QString &sort);

// The frame to open at from the remembered one: its size at least `minimum`, at most the screen
// it was on (or the primary one), and moved wholly onto that screen's available area. An empty
// rect when nothing was remembered.
// The window's last frame (client area), or an empty rect.
[[nodiscard]] QRect rememberedGeometry();
[[nodiscard]] QRect fitted(const QRect &remembered, const QSize &minimum,
                           const QList<QRect> &screens);

} // namespace AppMemory

// Remembers where `window` is as it moves, resizes and closes (its child; Startup puts it back).
class WindowMemory : public QObject
{
    Q_OBJECT
public:
    explicit WindowMemory(QWindow *window);
    ~WindowMemory() override;
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
};
