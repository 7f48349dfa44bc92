#include "app/ui/fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace Fonts {

QStringList registerBundled()
{
    QStringList families;
    const QDir dir(QStringLiteral(":/lumavesper/fonts"));
    for (const QString &file : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        // Read in place from the resources built into the binary: registering by file name
        // would keep a copy of the whole file, and open each face from a second one.
        const QResource resource(dir.filePath(file));
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                      qsizetype(resource.size()))
            : resource.uncompressedData();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0)
            continue;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    return families;
}

} // namespace Fonts
