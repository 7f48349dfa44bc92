// Decoding a Workshop feed of 1,000 skins against parsing the same bytes with QJsonDocument
// alone. Wall time: many interleaved pairs, the figure the median of the pairs' ratios (each
// pair ran back to back, so a busy moment on a shared machine weighs on both sides alike).
// Instructions: one decode and one parse counted by callgrind, when valgrind is installed; the
// same on any machine, load or not.

#include "bench/median.h"

#include "app/service/workshopskin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr double goal = 1.3;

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

// The two sides. The reference parses and lets the document go, as decoding does with its own.
qsizetype parseOnce(const QByteArray &bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.object().size();
}

std::optional<API::Feed> decodeOnce(const QByteArray &bytes)
{
    return API::Feed::decode(bytes);
}

} // namespace

// What callgrind counts (--toggle-collect names them): one call of each side, after a first one
// that paid for the lazy set-up of both.
extern "C" __attribute__((noinline)) qsizetype lvBenchCountedParse(const QByteArray &bytes)
{
    return parseOnce(bytes);
}

// The decoded feed outlives the count, as the timed decode's does.
extern "C" __attribute__((noinline)) qsizetype lvBenchCountedDecode(const QByteArray &bytes,
                                                                    std::optional<API::Feed> *out)
{
    *out = decodeOnce(bytes);
    return *out ? (*out)->skins.size() : -1;
}

namespace {

// Instructions of one counted call of `side` ("parse" or "decode"), or 0 without valgrind.
double instructions(const QString &self, const QString &side, const QString &outDir)
{
    const QString out = outDir + QStringLiteral("/callgrind.") + side;
    const QString counted =
        side == u"parse" ? u"lvBenchCountedParse"_qs : u"lvBenchCountedDecode"_qs;
    QProcess valgrind;
    valgrind.start(
        QStringLiteral("valgrind"),
        {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + out,
         QStringLiteral("--collect-atstart=no"), QStringLiteral("--toggle-collect=") + counted,
         self, QStringLiteral("--once"), side});
    if (!valgrind.waitForFinished(300000) || valgrind.exitCode() != 0)
        return 0;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("summary:") || line.startsWith("totals:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray bytes = makeFeed(1000);
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        if (std::strcmp(argv[2], "parse") == 0) {
            (void)parseOnce(bytes);
            return lvBenchCountedParse(bytes) == 1 ? 0 : 1;
        }
        (void)decodeOnce(bytes);
        std::optional<API::Feed> feed;
        return lvBenchCountedDecode(bytes, &feed) == 1000 ? 0 : 1;
    }
    QCoreApplication app(argc, argv);

    constexpr int kPairs = 201;
    constexpr int kWarmUp = 5;
    std::vector<double> parse, decode, ratios;
    qsizetype sink = 0;
    QElapsedTimer t;
    const auto timeParse = [&] {
        t.start();
        sink += parseOnce(bytes);
        return double(t.nsecsElapsed());
    };
    // As on the Workshop screen, the list on show stays alive while the next one decodes.
    std::optional<API::Feed> shown;
    const auto timeDecode = [&] {
        t.start();
        auto feed = decodeOnce(bytes);
        const double elapsed = double(t.nsecsElapsed());
        sink += feed ? feed->skins.size() : 0;
        shown = std::move(feed);
        return elapsed;
    };
    for (int pair = 0; pair < kPairs + kWarmUp; ++pair) {
        // Each side goes first in every other pair.
        double p = 0;
        double d = 0;
        if (pair % 2) {
            p = timeParse();
            d = timeDecode();
        } else {
            d = timeDecode();
            p = timeParse();
        }
        if (pair < kWarmUp)
            continue;
        parse.push_back(p);
        decode.push_back(d);
        ratios.push_back(d / p);
    }
    if (sink != qsizetype(kPairs + kWarmUp) * 1001) {
        std::fputs("feed-decode: the feed did not decode\n", stderr);
        return 1;
    }
    std::printf(
        "feed-decode: ratio %.2f (goal \u2264 %.1f) median of %d interleaved pairs' ratios; "
        "decode median %.2f ms (min %.2f), QJsonDocument parse median %.2f ms (min %.2f), "
        "1000 skins, %lld bytes\n",
        median(ratios), goal, kPairs, median(decode) / 1e6,
        *std::min_element(decode.begin(), decode.end()) / 1e6, median(parse) / 1e6,
        *std::min_element(parse.begin(), parse.end()) / 1e6, static_cast<long long>(bytes.size()));

    const QTemporaryDir dir;
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty() || !dir.isValid()) {
        std::printf("feed-decode-instructions: not measured (valgrind is not installed)\n");
        return 0;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const double decoded = instructions(self, QStringLiteral("decode"), dir.path());
    const double parsed = instructions(self, QStringLiteral("parse"), dir.path());
    if (decoded <= 0 || parsed <= 0) {
        std::printf("feed-decode-instructions: not measured (callgrind failed)\n");
        return 1;
    }
    std::printf("feed-decode-instructions: ratio %.3f (goal \u2264 %.1f) callgrind: decode %.2f M, "
                "QJsonDocument parse %.2f M instructions\n",
                decoded / parsed, goal, decoded / 1e6, parsed / 1e6);
    return 0;
}
