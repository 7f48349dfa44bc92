// Decoding a Workshop feed of 1,000 skins against parsing the same bytes with QJsonDocument
// alone, measured side by side (medians of interleaved runs).

#include "bench/median.h"

#include "app/service/workshopskin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

QByteArray makeFeed(int count)
{
    QJsonArray skins;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("skin-%1").arg(i);
        skins.append(QJsonObject{
            {u"id"_qs, id},
            {u"title"_qs, QStringLiteral("Colour field number %1").arg(i)},
            {u"creator"_qs, QStringLiteral("maker_%1").arg(i % 97)},
            {u"posterUrl"_qs, QStringLiteral("https://media.example.com/posters/%1.jpg").arg(id)},
            {u"videoUrl"_qs, QStringLiteral("https://media.example.com/loops/%1.webm").arg(id)},
            {u"duration"_qs, 2.5 + (i % 7)},
            {u"likes"_qs, (i * 7919) % 5000},
            {u"width"_qs, i % 2 ? 3840 : 1920},
            {u"height"_qs, i % 2 ? 2160 : 1080},
            {u"fps"_qs, i % 3 ? 60.0 : 59.94},
            {u"createdAt"_qs, u"2026-11-30T12:00:00Z"_qs},
        });
    }
    return QJsonDocument(QJsonObject{{u"skins"_qs, skins}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main()
{
    const QByteArray bytes = makeFeed(1000);
    constexpr int kRounds = 31;
    constexpr int kWarmUp = 3;
    std::vector<double> parse, decode;
    qsizetype sink = 0;
    QElapsedTimer t;
    const auto timeParse = [&] {
        t.start();
        {
            // The reference parses and lets the document go, as decoding does with its own.
            const QJsonDocument doc = QJsonDocument::fromJson(bytes);
            sink += doc.object().size();
        }
        return double(t.nsecsElapsed());
    };
    // As on the Workshop screen, the list on show stays alive while the next one decodes.
    std::optional<API::Feed> shown;
    const auto timeDecode = [&] {
        t.start();
        auto feed = API::Feed::decode(bytes);
        const double elapsed = double(t.nsecsElapsed());
        sink += feed ? feed->skins.size() : 0;
        shown = std::move(feed);
        return elapsed;
    };
    for (int round = 0; round < kRounds + kWarmUp; ++round) {
        // Reference, subject, subject, reference: neither always runs first.
        const double p1 = timeParse(), d1 = timeDecode(), d2 = timeDecode(), p2 = timeParse();
        if (round < kWarmUp)
            continue;
        parse.insert(parse.end(), {p1, p2});
        decode.insert(decode.end(), {d1, d2});
    }
    if (sink != qsizetype(kRounds + kWarmUp) * 2 * 1001) {
        std::fputs("feed-decode: the feed did not decode\n", stderr);
        return 1;
    }
    const double p = median(parse), d = median(decode);
    std::printf("feed-decode: ratio %.2f (goal \u2264 1.3) decode %.2f ms, QJsonDocument parse "
                "%.2f ms, 1000 skins, %lld bytes\n",
                d / p, d / 1e6, p / 1e6, static_cast<long long>(bytes.size()));
    return 0;
}
