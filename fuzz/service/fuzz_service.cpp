// Workshop decoding on arbitrary bytes: a feed and a single skin. The one-pass reader must give
// exactly what decoding through a QJsonDocument gives; whatever decodes must give a label,
// survive a round trip through JSON unchanged and hash like its copy.

#include "tests/service/referencedecode.h"

#include "app/service/workshopskin.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(const WorkshopSkin &skin)
{
    const QString label = skin.quality();
    if (label.size() > 64)
        std::abort();
    const auto again = ReferenceDecode::skin(skin.toJson());
    if (!again || !(*again == skin) || qHash(*again) != qHash(skin))
        std::abort();
}

[[noreturn]] void differs(const char *what)
{
    std::fprintf(stderr, "fuzz_service: the reader and the reference differ on a %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto feed = API::Feed::decode(bytes);
    if (!ReferenceDecode::identical(feed, ReferenceDecode::feed(bytes)))
        differs("feed");
    if (feed) {
        for (const WorkshopSkin &skin : feed->skins)
            check(skin);
    }
    const auto skin = WorkshopSkin::fromJson(bytes);
    if (!ReferenceDecode::identical(skin, ReferenceDecode::skin(bytes)))
        differs("skin");
    if (skin)
        check(*skin);
    return 0;
}
