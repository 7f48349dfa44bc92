/*
 * Draws a line of text with a gradient brush in place of a plain pen colour. Each setter ignores
 * an unchanged value; otherwise it stores the value, emits its signal and calls update(), and
 * paint() later rebuilds the gradient and the font from the stored properties.
 */
#include "app/ui/controls/gradientlabel.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

GradientLabel::GradientLabel(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    update();
}

void GradientLabel::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    Q_EMIT fontChanged();
    update();
}

void GradientLabel::setColors(const QVariantList &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    update();
}

void GradientLabel::setTextBaseline(qreal baseline)
{
    if (baseline == m_textBaseline)
        return;
    m_textBaseline = baseline;
    Q_EMIT textBaselineChanged();
    update();
}

void GradientLabel::setGradientWidth(qreal width)
{
    if (width == m_gradientWidth)
        return;
    m_gradientWidth = width;
    Q_EMIT gradientWidthChanged();
    update();
}

void GradientLabel::paint(QPainter *painter)
{
    if (m_text.isEmpty() || m_colors.isEmpty())
        return;
    // At least 1 wide, since a gradient from x = 0 to x = 0 has no length to spread the colours
    // along.
    QLinearGradient gradient(0, 0, std::max<qreal>(1, m_gradientWidth), 0);
    // A lone colour is handled apart because the spacing below divides by size - 1. Three colours
    // land at 0, 0.5 and 1.
    if (m_colors.size() == 1) {
        gradient.setColorAt(0, m_colors.constFirst().value<QColor>());
    } else {
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(m_colors.size() - 1),
                                m_colors.at(i).value<QColor>());
    }
    // Unhinted, as the scene graph draws its own text, so glyphs sit where a Text item puts them.
    QFont font = m_font;
    font.setHintingPreference(QFont::PreferNoHinting);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    // drawText() fills glyphs with the pen's brush, so the gradient has to be in the pen.
    painter->setPen(QPen(QBrush(gradient), 0));
    painter->drawText(QPointF(0, m_textBaseline), m_text);
}
