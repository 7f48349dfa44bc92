#pragma once

#include <QFont>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One line of text filled with a horizontal gradient of evenly spaced `colors`, running from
// x = 0 to x = `gradientWidth` and held at its end colours beyond. The text is drawn from the
// left edge on the baseline at `textBaseline`, clipped to the item. Painted once into a texture, so
// it draws with the same pipeline as any image: no offscreen passes and no shader of its own.
// The stock gradient effect over a hidden Text looks the same but costs the signed-out start
// 60-120 ms more CPU before its first frame (its module, its layer and the software
// rasterizer's compiled pipelines).
class GradientLabel : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(
        qreal textBaseline READ textBaseline WRITE setTextBaseline NOTIFY textBaselineChanged)
    Q_PROPERTY(
        qreal gradientWidth READ gradientWidth WRITE setGradientWidth NOTIFY gradientWidthChanged)

public:
    explicit GradientLabel(QQuickItem *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont &font);
    [[nodiscard]] QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &colors);
    [[nodiscard]] qreal textBaseline() const { return m_textBaseline; }
    void setTextBaseline(qreal baseline);
    [[nodiscard]] qreal gradientWidth() const { return m_gradientWidth; }
    void setGradientWidth(qreal width);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorsChanged();
    void textBaselineChanged();
    void gradientWidthChanged();

private:
    QString m_text;
    QFont m_font;
    QVariantList m_colors;
    qreal m_textBaseline = 0;
    qreal m_gradientWidth = 1;
};
