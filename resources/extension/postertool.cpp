// Draws the poster of every catalog skin from the look table of app-preview.html: the page's
// frame at t = 4 s over black, as a 1.6 : 1 JPEG. The drawing follows the page's script line
// for line, so a poster shows what the live preview starts with.
//
// lumavesper-posters CATALOG PAGE OUTPUT_FOLDER

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// 640 by 400 gives the 1.6 : 1 shape.
constexpr int posterWidth = 640;
constexpr int posterHeight = 400;
constexpr double posterTime = 4.0;
constexpr double tau = 2 * M_PI;

// The page's PRNG (mulberry32) and seed (FNV-1a over UTF-16 code units), bit for bit.
struct Random {
    // The whole state: equal seeds give equal sequences, so a skin's poster comes out the same on
    // each run.
    quint32 a;
    double operator()()
    {
        a += 0x6d2b79f5u;
        quint32 t = a;
        // The products rely on quint32 wrapping modulo 2^32; a wider type would give other
        // numbers.
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        // Dividing by 2^32 maps the result to 0 up to, but not including, 1.
        return double(t ^ (t >> 14)) / 4294967296.0;
    }
};

quint32 seedOf(const QString &id)
{
    quint32 h = 2166136261u;
    for (QChar ch : id)
        h = (h ^ ch.unicode()) * 16777619u;
    return h;
}

// Alpha is clamped because callers compute it, and rounding may push a value slightly outside 0 to
// 1.
QColor rgba(const QString &hex, double a)
{
    QColor c(hex);
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// std::fmod keeps the sign of x, so a second round is needed: -10 in a width of 640 becomes 630,
// not -10.
double fmodPositive(double x, double m)
{
    return std::fmod(std::fmod(x, m) + m, m);
}

// One picture being drawn: painter, size, time t, speed s, the look's colours and the random
// parts. Each drawing method derives positions from t alone and keeps nothing between calls.
// Methods that change the composition mode or opacity set it back before they return.
struct Frame {
    QPainter &p;
    double w, h, t, s;
    QStringList c;
    // Five numbers from 0 up to 1 per part; each drawing method gives the five slots its own
    // meaning.
    QList<std::array<double, 5>> parts;

    // Colours repeat when there are more parts than colours. The list must not be empty, since its
    // size is the divisor; main() rejects looks without colours.
    const QString &color(qsizetype i) const { return c.at(i % c.size()); }

    void glow(double x, double y, double r, const QString &col, double a)
    {
        QRadialGradient g(QPointF(x, y), r);
        g.setColorAt(0, rgba(col, a));
        // Fades to the same colour at alpha 0, so the square filled below shows no edge or
        // corners.
        g.setColorAt(1, rgba(col, 0));
        p.fillRect(QRectF(x - r, y - r, 2 * r, 2 * r), g);
    }

    void stars()
    {
        p.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto &q = parts[i];
            // Stars drift left and wrap round: with t = 4, s = 1 and q[2] = 0.5 the shift is 12
            // pixels. Larger stars have a larger q[2] and so move faster.
            const double x = fmodPositive(q[0] * w - t * s * 6 * q[2], w);
            // The sine is mapped to 0 to 1 first, so opacity swings between 0.35 and 1 and a star
            // never vanishes.
            p.setOpacity(0.35 + 0.65 * (0.5 + 0.5 * std::sin(t * (1 + 2 * q[4]) + q[3] * tau)));
            p.setBrush(QColor(color(i)));
            const double r = 0.7 + 1.6 * q[2];
            p.drawEllipse(QPointF(x, q[1] * h), r, r);
        }
        p.setOpacity(1);
    }

    void embers()
    {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto &q = parts[i];
            // f is how far an ember has risen in its current cycle. It starts at 1.05 h, just
            // below the frame, and ends at -0.05 h, just above it; the sine alpha is 0 at both
            // ends, so the restart doesn't show.
            const double f = std::fmod(q[3] + t * s * (0.05 + 0.1 * q[1]), 1.0);
            const double x = w * q[0] + std::sin(t * s * (0.5 + q[4]) + q[3] * tau) * w * 0.03;
            glow(x, h * (1.05 - 1.1 * f), (2 + 4 * q[2]) * 3, color(i), std::sin(f * M_PI));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void waves()
    {
        p.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < c.size(); ++i) {
            // Each colour is one layer, 0.12 h lower than the one before: at height 400 the first
            // two lie at 200 and 248. Later layers paint over earlier ones, and odd ones travel
            // the opposite way.
            const double base = h * (0.5 + 0.12 * i), dir = i % 2 ? -1 : 1;
            // The outline starts and ends at the bottom corners, so closing it fills everything
            // below the crest.
            QPainterPath path(QPointF(0, h));
            for (int k = 0; k <= 64; ++k) {
                const double x = k * w / 64;
                path.lineTo(
                    x,
                    base
                        + std::sin(x / w * tau * (1.2 + 0.4 * i) + t * s * (0.5 + 0.25 * i) * dir)
                            * h * 0.04
                        + std::sin(x / w * tau * 3.1 - t * s * 0.7 + i) * h * 0.015);
            }
            path.lineTo(w, h);
            path.closeSubpath();
            QLinearGradient g(0, base - h * 0.06, 0, h);
            g.setColorAt(0, rgba(c[i], 0.55));
            g.setColorAt(1, rgba(c[i], 0.95));
            p.fillPath(path, g);
        }
    }

    void aurora()
    {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // There are three ribbons whatever the number of colours, with color() repeating them if
        // needed. At height 400 they centre on 112, 168 and 224.
        for (int i = 0; i < 3; ++i) {
            const QString &col = color(i);
            const double base = h * (0.28 + 0.14 * i);
            QPainterPath path;
            for (int k = 0; k <= 48; ++k) {
                const double x = k * w / 48;
                const double y = base
                    + std::sin(x / w * tau * (1 + 0.3 * i) + t * s * (0.6 + 0.2 * i) + i * 2) * h
                        * 0.07
                    + std::sin(x / w * 15.7 - t * s * 0.9 + i) * h * 0.025;
                k ? path.lineTo(x, y) : path.moveTo(x, y);
            }
            // The gradient runs across the ribbon, clear at both edges and strongest at its base
            // line, which softens the thick stroke.
            QLinearGradient g(0, base - h * 0.2, 0, base + h * 0.2);
            g.setColorAt(0, rgba(col, 0));
            g.setColorAt(0.5, rgba(col, 0.6));
            g.setColorAt(1, rgba(col, 0));
            p.strokePath(path,
                         QPen(QBrush(g), h * 0.16, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void rain()
    {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto &q = parts[i];
            // The cycle is 1.3 long and shifted by 0.15, so a drop's head runs from -0.15 h to
            // 1.15 h and wraps outside the frame.
            const double y = (std::fmod(q[3] + t * s * (0.3 + 0.5 * q[1]), 1.3) - 0.15) * h;
            const double x = q[0] * w + y * 0.08, len = (0.4 + 0.6 * q[2]) * h * 0.12;
            // The tail is offset by the same 0.08 slope as x, so each streak points along its own
            // path. The gradient goes from a clear tail to a bright head.
            QLinearGradient g(x - len * 0.08, y - len, x, y);
            g.setColorAt(0, rgba(color(i), 0));
            g.setColorAt(1, rgba(color(i), 0.95));
            p.setPen(QPen(QBrush(g), 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(x - len * 0.08, y - len), QPointF(x, y));
        }
    }

    void orbs()
    {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto &q = parts[i];
            // Both sines keep an orb's centre within 0.38 w and 0.34 h of the middle, whatever the
            // time.
            const double x = w * (0.5 + 0.38 * std::sin(t * s * (0.3 + 0.5 * q[2]) + q[0] * tau));
            const double y = h * (0.5 + 0.34 * std::sin(t * s * (0.25 + 0.5 * q[3]) + q[1] * tau));
            glow(x, y, std::max(w, h) * (0.18 + 0.14 * q[4]), color(i), 0.6);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void grid()
    {
        // hy is the horizon and r the sun's radius: 232 and 96 at height 400.
        const double hy = h * 0.58, r = h * 0.24;
        QLinearGradient sun(0, hy - 2 * r, 0, hy);
        sun.setColorAt(0, QColor(c[0]));
        sun.setColorAt(1, QColor(c[1]));
        p.setPen(Qt::NoPen);
        p.setBrush(sun);
        const double cy = hy - r * 0.15;
        // Qt counts angles in sixteenths of a degree from three o'clock, counter-clockwise, so
        // this is the upper half of the disc.
        p.drawChord(QRectF(w / 2 - r, cy - r, 2 * r, 2 * r), 0, 180 * 16);
        // Cuts stripes out of the sun by erasing what the layer holds. It has to come before the
        // floor lines, and it needs a transparent layer, so that the black added later shows
        // through the gaps.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // Stripes get thinner going up: with r = 96 the first starts 21.1 pixels above the horizon
        // and is 8.6 high, the last starts 86.4 above and is 2.9 high.
        for (int k = 0; k < 5; ++k)
            p.fillRect(QRectF(0, hy - r * (0.22 + 0.17 * k), w, r * (0.09 - 0.015 * k)), Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(rgba(c[2], 0.75), 1.5));
        // The lines spread from 0.02 w apart at the horizon to 0.25 w at the bottom, which gives
        // the perspective; the outer ones leave the frame at the sides.
        for (int j = -12; j <= 12; ++j)
            p.drawLine(QPointF(w / 2 + j * w * 0.02, hy), QPointF(w / 2 + j * w * 0.25, h));
        for (int k = 0; k < 12; ++k) {
            // Squaring q crowds the lines near the horizon. For k = 6, t = 4 and s = 1, q is 9.2 /
            // 12 = 0.767 and y is 232 + 168 * 0.588, about 331.
            const double q = std::fmod(k + t * s * 0.8, 12.0) / 12, y = hy + (h - hy) * q * q;
            p.setPen(QPen(rgba(c[2], 0.15 + 0.7 * q), 1.5));
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }

    void rings()
    {
        const double m = std::max(w, h);
        glow(w / 2, h / 2, m * 0.2, c[0], 0.5);
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < 7; ++k) {
            // Rings start evenly spaced and grow with q, turning fainter and thinner. For k = 0, t
            // = 4 and s = 1, q is 0.32, a radius of 153.6 at width 640.
            const double q = std::fmod(k / 7.0 + t * s * 0.08, 1.0);
            p.setPen(QPen(rgba(color(k), (1 - q) * 0.8), 2 + 10 * (1 - q)));
            p.drawEllipse(QPointF(w / 2, h / 2), q * m * 0.75, q * m * 0.75);
        }
    }

    void beams()
    {
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        const double ox = w / 2, oy = h * 1.05, len = std::max(w, h) * 1.3;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto &q = parts[i];
            // -M_PI / 2 points straight up because y grows downwards; the sine swings a beam up to
            // 0.9 radians to either side.
            const double a = -M_PI / 2 + std::sin(t * s * 0.3 * (0.5 + q[0]) + q[1] * tau) * 0.9;
            // Half the beam's opening angle, from 0.03 to 0.07 radians.
            const double d = 0.03 + 0.04 * q[2];
            QRadialGradient g(QPointF(ox, oy), len);
            g.setColorAt(0, rgba(color(i), 0.5));
            g.setColorAt(1, rgba(color(i), 0));
            QPainterPath path(QPointF(ox, oy));
            path.lineTo(ox + std::cos(a - d) * len, oy + std::sin(a - d) * len);
            path.lineTo(ox + std::cos(a + d) * len, oy + std::sin(a + d) * len);
            path.closeSubpath();
            p.fillPath(path, g);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
};

// Maps a look's kind to its number of random parts and its drawing method. A count of 0 marks
// methods that don't read parts. main() also uses the keys to tell which kinds are known.
const std::map<QString, std::pair<int, void (Frame::*)()>> &kinds()
{
    static const std::map<QString, std::pair<int, void (Frame::*)()>> table{
        {QStringLiteral("stars"), {160, &Frame::stars}},
        {QStringLiteral("embers"), {90, &Frame::embers}},
        {QStringLiteral("waves"), {0, &Frame::waves}},
        {QStringLiteral("aurora"), {0, &Frame::aurora}},
        {QStringLiteral("rain"), {130, &Frame::rain}},
        {QStringLiteral("orbs"), {6, &Frame::orbs}},
        {QStringLiteral("grid"), {0, &Frame::grid}},
        {QStringLiteral("rings"), {0, &Frame::rings}},
        {QStringLiteral("beams"), {9, &Frame::beams}},
    };
    return table;
}

// Finds the table by the exact text of its opening tag, so a change to that tag in the page must
// be repeated here. A missing tag, a missing end or invalid JSON all give an empty object.
QJsonObject looksOf(const QByteArray &page)
{
    const QByteArray open = "<script id=\"looks\" type=\"application/json\">";
    const qsizetype from = page.indexOf(open);
    const qsizetype to = from < 0 ? -1 : page.indexOf("</script>", from);
    if (to < 0)
        return {};
    return QJsonDocument::fromJson(page.mid(from + open.size(), to - from - open.size())).object();
}

// Draws on a transparent layer first and puts it over black afterwards. The kind must be one of
// kinds(), because at() throws for an unknown key.
QImage poster(const QString &id, const QJsonObject &look)
{
    QImage layer(posterWidth, posterHeight, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is read as an image below.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        Frame frame{p,
                    double(posterWidth),
                    double(posterHeight),
                    posterTime,
                    look.value("speed").toDouble(1),
                    {},
                    {}};
        for (const QJsonValue c : look.value("colors").toArray())
            frame.c.append(c.toString());
        const auto &[count, draw] = kinds().at(look.value("kind").toString());
        Random next{seedOf(id)};
        // A braced list is evaluated left to right, so the five calls fill the slots in the order
        // of the sequence. Swapping or adding calls would change every later part.
        for (int i = 0; i < count; ++i)
            frame.parts.append({next(), next(), next(), next(), next()});
        (frame.*draw)();
    }
    QImage out(posterWidth, posterHeight, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter(&out).drawImage(0, 0, layer);
    return out;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "lumavesper-posters: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is the first of the four.
    if (args.size() != 4)
        return fail(QStringLiteral("usage: lumavesper-posters CATALOG PAGE OUTPUT_FOLDER"));
    QFile catalogFile(args[1]), pageFile(args[2]);
    if (!catalogFile.open(QIODevice::ReadOnly) || !pageFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the catalog or the page"));
    const QJsonArray catalog = QJsonDocument::fromJson(catalogFile.readAll()).array();
    const QJsonObject looks = looksOf(pageFile.readAll());
    // Unreadable JSON also ends here, since it parses to an empty array or object.
    if (catalog.isEmpty() || looks.isEmpty())
        return fail(QStringLiteral("no catalog or no look table"));
    if (!QDir().mkpath(args[3]))
        return fail(QStringLiteral("cannot make ") + args[3]);
    // Stops at the first skin that fails; posters written before it stay in the folder.
    for (const QJsonValue element : catalog) {
        const QString id = element.toObject().value("id").toString();
        const QJsonObject look = looks.value(id).toObject();
        // Guards what poster() relies on: a kind found in the table and at least one colour.
        if (!kinds().contains(look.value("kind").toString())
            || look.value("colors").toArray().isEmpty())
            return fail(QStringLiteral("no look for ") + id);
        // QSaveFile replaces the target only on commit(), so a failed write leaves an earlier
        // poster as it was.
        QSaveFile out(args[3] + QLatin1Char('/') + id + QStringLiteral(".jpg"));
        if (!out.open(QIODevice::WriteOnly) || !poster(id, look).save(&out, "JPEG", 88)
            || !out.commit())
            return fail(QStringLiteral("cannot write the poster of ") + id);
    }
    return 0;
}
