/*
 * Fills a plain or rounded rectangle with a gradient rebuilt from the stored properties at each
 * paint. Changes to geometry, direction or radius also recompute the texture size, because those
 * decide how many columns the picture needs.
 */
#include "app/ui/controls/gradientrect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

GradientRect::GradientRect(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // With no height yet and the default vertical, square-cornered state, this starts as a 1 by 1
    // texture; geometryChange() enlarges it later.
    updateTextureSize();
}

void GradientRect::setColors(const QVariantList &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    update();
}

void GradientRect::setPositions(const QVariantList &positions)
{
    if (positions == m_positions)
        return;
    m_positions = positions;
    Q_EMIT positionsChanged();
    update();
}

void GradientRect::setHorizontal(bool horizontal)
{
    if (horizontal == m_horizontal)
        return;
    m_horizontal = horizontal;
    Q_EMIT horizontalChanged();
    updateTextureSize();
    update();
}

void GradientRect::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    updateTextureSize();
    update();
}

void GradientRect::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateTextureSize();
}

void GradientRect::updateTextureSize()
{
    // A square-cornered vertical gradient is the same in every column: one column suffices.
    if (!m_horizontal && m_radius <= 0)
        setTextureSize(QSize(1, qMax(1, qCeil(height()))));
    else
        setTextureSize(QSize(qMax(1, qCeil(width())), qMax(1, qCeil(height()))));
}

void GradientRect::paint(QPainter *painter)
{
    if (m_colors.isEmpty() || width() <= 0 || height() <= 0)
        return;
    QLinearGradient gradient(0, 0, m_horizontal ? width() : 0, m_horizontal ? 0 : height());
    const qsizetype count = m_colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Colours without a position of their own keep their even spacing: three colours with
        // positions [0.2] land at 0.2, 0.5 and 1. Given positions are clamped because setColorAt()
        // ignores stops outside 0 to 1.
        qreal at = count == 1 ? 0 : qreal(i) / qreal(count - 1);
        if (i < m_positions.size())
            at = qBound<qreal>(0, m_positions.at(i).toReal(), 1);
        gradient.setColorAt(at, m_colors.at(i).value<QColor>());
    }
    // Item coordinates hold even when the texture is one column wide, since QQuickPaintedItem
    // scales the painter to the texture.
    const QRectF rect(0, 0, width(), height());
    if (m_radius <= 0) {
        painter->fillRect(rect, gradient);
        return;
    }
    // Half the shorter side is the largest radius that fits: on a 100 by 40 item a radius of 30
    // becomes 20.
    const qreal r = qMin(m_radius, qMin(width(), height()) / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(rect, r, r);
}
