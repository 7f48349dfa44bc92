#pragma once

#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

// A window that is repainted every few milliseconds, by the GUI thread's event loop: its frame
// count stops growing while that thread is held.
class BusyWindow final : public QRasterWindow
{
public:
    BusyWindow()
    {
        QObject::connect(&m_ticker, &QTimer::timeout, this, [this] { update(); });
        m_ticker.start(5);
    }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), frames % 2 ? Qt::black : Qt::white);
        ++frames;
    }

private:
    QTimer m_ticker;
};
