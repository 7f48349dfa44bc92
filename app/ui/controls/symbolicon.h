#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Draws one of the screens' symbol names with the app's bundled SVG icon set, tinted with
// `color` or, when `gradient` holds colours, filled with them from leading to trailing edge.
// Names ending in ".fill" draw the filled form. An unknown name or a missing icon file draws
// nothing.
class SymbolIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY gradientChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(qreal weight READ weight WRITE setWeight NOTIFY weightChanged)

public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString &name);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] QVariantList gradient() const { return m_gradient; }
    void setGradient(const QVariantList &gradient);
    [[nodiscard]] qreal size() const { return m_size; }
    void setSize(qreal size);
    // Stroke width in the icon set's 24-unit grid; 2 is regular, larger is bolder.
    [[nodiscard]] qreal weight() const { return m_weight; }
    void setWeight(qreal weight);

    // The resource path of the icon drawn for a symbol name, or empty when none is mapped.
    [[nodiscard]] static QString iconPath(const QString &symbolName);
    // Every symbol name the screens use.
    [[nodiscard]] static QStringList symbolNames();
    // The SVG text for a symbol, tinted and weighted as asked; empty when unavailable.
    [[nodiscard]] static QByteArray tintedSvg(const QString &symbolName, const QColor &color,
                                              qreal weight);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void gradientChanged();
    void sizeChanged();
    void weightChanged();

private:
    QString m_name;
    QColor m_color = Qt::white;
    QVariantList m_gradient;
    qreal m_size = 17;
    qreal m_weight = 2;
};
