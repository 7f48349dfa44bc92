#pragma once

#include <QQuickPaintedItem>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// An SVG picture of the app's own resources, stretched over the item. With `sourceSize` set it is
// drawn at that size first and then scaled smoothly to the item, as an Image with a sourceSize
// would. It goes straight to the SVG renderer, without the image-format plug-ins an Image looks up.
// A missing or invalid file draws nothing.
class SvgImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceSizeChanged)

public:
    explicit SvgImage(QQuickItem *parent = nullptr);

    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    [[nodiscard]] QSize sourceSize() const { return m_sourceSize; }
    void setSourceSize(const QSize &size);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void sourceSizeChanged();

private:
    QUrl m_source;
    QSize m_sourceSize;
};
