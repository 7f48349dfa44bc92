/*
 * Renders an SVG file with QSvgRenderer, either straight onto the item or through an intermediate
 * image of the requested size. The setters only store and schedule a repaint; the file is opened
 * and parsed at each paint().
 */
#include "app/ui/controls/svgimage.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

SvgImage::SvgImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SvgImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    update();
}

void SvgImage::setSourceSize(const QSize &size)
{
    if (size == m_sourceSize)
        return;
    m_sourceSize = size;
    Q_EMIT sourceSizeChanged();
    update();
}

void SvgImage::paint(QPainter *painter)
{
    // QSvgRenderer takes file names, not URLs: "qrc:/a/b.svg" becomes ":/a/b.svg". Other schemes
    // leave the path empty and draw nothing.
    QString path;
    if (m_source.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + m_source.path();
    else if (m_source.isLocalFile())
        path = m_source.toLocalFile();
    if (path.isEmpty())
        return;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return;
    const QRectF target(0, 0, width(), height());
    // A size with either side zero or negative counts as unset.
    if (m_sourceSize.isEmpty()) {
        renderer.render(painter, target);
        return;
    }
    QImage image(m_sourceSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The scope ends this painter before the image is drawn below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(m_sourceSize)));
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
}
