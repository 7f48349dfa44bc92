#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rectangle, rounded by `radius`, filled with a linear gradient: `colors` at `positions`
// (0 to 1; evenly spaced when `positions` is empty), left to right when `horizontal`, else top to
// bottom. Painted into a texture, so it draws with the same pipeline as any image rather than one
// of its own; a straight vertical gradient is painted one texel wide and stretched.
class GradientRect : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(QVariantList positions READ positions WRITE setPositions NOTIFY positionsChanged)
    Q_PROPERTY(bool horizontal READ horizontal WRITE setHorizontal NOTIFY horizontalChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit GradientRect(QQuickItem *parent = nullptr);

    [[nodiscard]] QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList &colors);
    [[nodiscard]] QVariantList positions() const { return m_positions; }
    void setPositions(const QVariantList &positions);
    [[nodiscard]] bool horizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorsChanged();
    void positionsChanged();
    void horizontalChanged();
    void radiusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void updateTextureSize();

    QVariantList m_colors;
    QVariantList m_positions;
    bool m_horizontal = false;
    qreal m_radius = 0;
};
