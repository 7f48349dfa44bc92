/*
 * Draws a named symbol from a bundled SVG icon, recoloured by editing the SVG text before it is
 * parsed. paint() gets that text from tintedSvg(), which finds the file through the mapping table
 * and reads it through a cache shared by all icons. A plain colour is rendered directly; a
 * gradient goes through an image in which the icon serves as a mask. The setters store, signal and
 * schedule a repaint.
 */
#include "app/ui/controls/symbolicon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace {

struct Mapping {
    const char *symbol;
    const char *icon;
};

// The screens name their symbols with the platform's symbol names; each is drawn with the
// closest icon of the bundled set.
constexpr Mapping kMappings[] = {
    {"house", "house"},
    {"paintpalette", "palette"},
    {"person.3", "users"},
    {"safari", "compass"},
    {"checkmark", "check"},
    {"chevron.down", "chevron-down"},
    {"arrow.up.right", "arrow-up-right"},
    {"laptopcomputer", "laptop"},
    {"bubble.left.and.bubble.right", "messages-square"},
    {"book", "book-open"},
    {"person.crop.circle", "circle-user-round"},
    {"cursorarrow.click.2", "mouse-pointer-click"},
    {"moon.stars.fill", "moon-star"},
    {"exclamationmark.circle", "circle-alert"},
    {"photo.on.rectangle.angled", "images"},
    {"checkmark.circle.fill", "circle-check"},
    {"heart", "heart"},
    {"heart.fill", "heart"},
    {"flag", "flag"},
    {"arrow.clockwise", "rotate-cw"},
};

// A file that cannot be opened is cached as an empty array, so it is not tried again. The
// reference points into the hash, where a later insertion may move the entries, so callers should
// copy the value rather than keep the reference.
const QByteArray &rawSvg(const QString &path)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        QFile file(path);
        it = cache.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

SymbolIcon::SymbolIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    update();
}

void SymbolIcon::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SymbolIcon::setGradient(const QVariantList &gradient)
{
    if (gradient == m_gradient)
        return;
    m_gradient = gradient;
    Q_EMIT gradientChanged();
    update();
}

void SymbolIcon::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    // The implicit size follows, so an item without an explicit size grows or shrinks with the
    // icon.
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

void SymbolIcon::setWeight(qreal weight)
{
    if (qFuzzyCompare(weight, m_weight))
        return;
    m_weight = weight;
    Q_EMIT weightChanged();
    update();
}

// Returns an empty string for a symbol that is not in the table, which tintedSvg() passes on as
// empty data and paint() as nothing drawn.
QString SymbolIcon::iconPath(const QString &symbolName)
{
    for (const auto &m : kMappings) {
        if (symbolName == QLatin1String(m.symbol))
            return QStringLiteral(":/lumavesper/icons/%1.svg").arg(QLatin1String(m.icon));
    }
    return {};
}

QStringList SymbolIcon::symbolNames()
{
    QStringList names;
    for (const auto &m : kMappings)
        names << QString::fromLatin1(m.symbol);
    return names;
}

QByteArray SymbolIcon::tintedSvg(const QString &symbolName, const QColor &color, qreal weight)
{
    const QString path = iconPath(symbolName);
    if (path.isEmpty())
        return {};
    // A copy of the cached text: the replacements below detach it, so the cache keeps the untinted
    // original for the next colour or weight.
    QByteArray svg = rawSvg(path);
    if (svg.isEmpty())
        return {};
    const QByteArray hex = color.name(QColor::HexRgb).toLatin1();
    svg.replace("currentColor", hex);
    // Only strokes written exactly as width 2 are changed; a weight of 1.5 turns them into
    // stroke-width="1.5".
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(weight) + "\"");
    // The filled forms keep the outline and fill the shapes; "checkmark.circle.fill" stays an
    // outline because filling it would hide its check.
    const bool fill = symbolName.endsWith(QLatin1String(".fill"))
        && symbolName != QLatin1String("checkmark.circle.fill");
    // "heart" and "heart.fill" share one icon file, and this replacement is what tells them apart.
    if (fill)
        svg.replace("fill=\"none\"", "fill=\"" + hex + "\"");
    return svg;
}

void SymbolIcon::paint(QPainter *painter)
{
    // With fewer than two colours the gradient is ignored and the plain colour is used, which also
    // keeps the division by size - 1 below from being by zero.
    const bool useGradient = m_gradient.size() >= 2;
    // For a gradient the tint hardly matters, as only the icon's opacity is kept; white is a
    // placeholder.
    const QByteArray svg = tintedSvg(m_name, useGradient ? QColor(Qt::white) : m_color, m_weight);
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    // The icon stays square and centred: in a 30 by 20 item it is 20 wide and starts at x = 5.
    const qreal side = qMin(width(), height());
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    if (!useGradient) {
        renderer.render(painter, target);
        return;
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Sized in device pixels and rounded up so that no edge is cut: 17 points at a ratio of 1.5
    // need 25.5, so 26 pixels. With the ratio set on the image, the drawing below stays in points.
    QImage image(QSize(qCeil(side * dpr), qCeil(side * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // SourceIn keeps the gradient only where the icon has already been drawn, scaled by its
        // opacity, so the icon must be rendered first. Antialiased edges stay soft.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient g(0, 0, side, 0);
        for (int i = 0; i < m_gradient.size(); ++i)
            g.setColorAt(qreal(i) / (m_gradient.size() - 1), m_gradient.at(i).value<QColor>());
        p.fillRect(QRectF(0, 0, side, side), g);
    }
    painter->drawImage(target.topLeft(), image);
}
