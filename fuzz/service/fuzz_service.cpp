// Workshop decoding on arbitrary bytes: a feed and a single skin. Whatever decodes must give a
// label, survive a round trip through JSON unchanged and hash like its copy.

#include "app/service/workshopskin.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

void check(const WorkshopSkin &skin)
{
    const QString label = skin.quality();
    if (label.size() > 64)
        std::abort();
    const auto again = WorkshopSkin::fromJson(skin.toJson());
    if (!again || !(*again == skin) || qHash(*again) != qHash(skin))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto feed = API::Feed::decode(bytes)) {
        for (const WorkshopSkin &skin : feed->skins)
            check(skin);
    }
    if (const auto skin = WorkshopSkin::fromJson(bytes))
        check(*skin);
    return 0;
}
