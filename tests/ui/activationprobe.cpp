// A stand-in for a program the app starts: one Wayland window (app id
// "lumavesper-activation-probe") that, on the line "activate TOKEN" on its standard input, asks
// the compositor to bring it to the front with that token, as a browser does with the token its
// launcher gave it (through Qt's own use of XDG_ACTIVATION_TOKEN, set only then, so that Qt
// cannot spend it earlier). Prints "shown" once its window is exposed.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

class ProbeWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(0x30, 0x60, 0x90));
    }
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_told) {
            m_told = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    bool m_told = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication::setDesktopFileName(QStringLiteral("lumavesper-activation-probe"));
    QGuiApplication app(argc, argv);
    ProbeWindow window;
    window.resize(320, 240);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&window, &input] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        // Qt's Wayland client activates with the token in the environment, then drops it.
        const QList<QByteArray> words = QByteArray(line, int(got)).trimmed().split(' ');
        if (words.size() == 2 && words[0] == "activate") {
            qputenv("XDG_ACTIVATION_TOKEN", words[1]);
            window.requestActivate();
        }
    });
    return QGuiApplication::exec();
}
