// Renders the local service's posters and video loops with ffmpeg: soft colour fields that
// drift and slowly shift hue, one VP8/WebM loop and one JPEG poster per seeded skin.
// Usage: lumavesper-devservice-media OUTPUT_DIR

#include "tools/devservice/seed.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

// The view's length is passed explicitly, since a string_view promises no terminating null.
QString s(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Blocks without a time limit until ffmpeg ends. A program that cannot be started, a crash and a
// non-zero exit code all come back as false, so callers need only one check.
bool run(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    // The -y makes a rerun replace files left by an earlier one.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                     + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

// Writes the loop first and then cuts the poster from that finished file, so the two steps cannot
// be swapped.
bool render(const DevSeed::Skin &skin, const QDir &out)
{
    // The field is drawn small and scaled up: it is soft anyway, and this keeps the big sizes
    // cheap to render.
    const int w = skin.width >= skin.height ? 320 : 180;
    // Only the orientation is kept, not the exact shape: a 3840x1600 skin is also drawn at 320x180
    // and stretched to fit by the final scale. A square skin would count as landscape.
    const int h = skin.width >= skin.height ? 180 : 320;
    const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
    const QString duration = QString::number(skin.duration);
    const QString field =
        QStringLiteral("gradients=s=%1:r=%2:c0=%3:c1=%4:c2=%5:c3=%6:nb_colors=4:speed=0.04:"
                       "type=%7:seed=%8:d=%9")
            .arg(size, s(skin.rate), s(skin.colours[0]), s(skin.colours[1]), s(skin.colours[2]),
                 s(skin.colours[3]), s(skin.gradient), QString::number(skin.seed), duration);
    // This source has no length of its own; the -t option below ends the output.
    const QString texture =
        QStringLiteral("mandelbrot=s=%1:r=%2:start_scale=0.8:end_scale=0.2:inner=period:"
                       "outer=normalized_iteration_count,gblur=sigma=4")
            .arg(size, s(skin.rate));
    // [0] and [1] are the inputs in the order they are passed to ffmpeg: field, then texture. Hue
    // turns 20 degrees a second, so a 2 second loop shifts by 40. Scaling comes after the blurs
    // and hue, which therefore work on small frames.
    const QString blend =
        QStringLiteral("[0][1]blend=all_mode=overlay:all_opacity=0.35,gblur=sigma=3,"
                       "hue=h=t*20:s=1.1,scale=%1:%2:flags=bicubic,format=yuv420p")
            .arg(skin.width)
            .arg(skin.height);
    const QString video = out.filePath(s(skin.id) + u".webm"_qs);
    // Widened before multiplying, so the product is not limited to the range of int.
    const qint64 pixels = qint64(skin.width) * skin.height;
    // 3840x2160 is 8,294,400 pixels and gets 2000k, 1920x1080 is 2,073,600 and gets 1200k,
    // 1280x720 is 921,600 and gets 600k.
    const QString bitrate = pixels > 4'000'000 ? QStringLiteral("2000k")
        : pixels > 1'500'000                   ? QStringLiteral("1200k")
                                               : QStringLiteral("600k");
    if (!run({QStringLiteral("-f"),
              QStringLiteral("lavfi"),
              QStringLiteral("-i"),
              field,
              QStringLiteral("-f"),
              QStringLiteral("lavfi"),
              QStringLiteral("-i"),
              texture,
              QStringLiteral("-filter_complex"),
              blend,
              QStringLiteral("-t"),
              duration,
              QStringLiteral("-c:v"),
              QStringLiteral("libvpx"),
              QStringLiteral("-b:v"),
              bitrate,
              QStringLiteral("-deadline"),
              QStringLiteral("realtime"),
              QStringLiteral("-cpu-used"),
              QStringLiteral("8"),
              QStringLiteral("-threads"),
              QStringLiteral("2"),
              QStringLiteral("-an"),
              video}))
        return false;
    const QString poster = out.filePath(s(skin.id) + u".jpg"_qs);
    // The longer side becomes 640 and -2 derives the other, keeping the aspect ratio and an even
    // size: 1080x1920 gives 360x640.
    const QString scale =
        skin.width >= skin.height ? QStringLiteral("scale=640:-2") : QStringLiteral("scale=-2:640");
    // Takes one frame from the middle of the loop, at 1.25 seconds for a 2.5 second one.
    return run({QStringLiteral("-ss"), QString::number(skin.duration / 2), QStringLiteral("-i"),
                video, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                scale, QStringLiteral("-q:v"), QStringLiteral("4"), poster});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: lumavesper-devservice-media OUTPUT_DIR\n", stderr);
        return 2;
    }
    QDir out(args[1]);
    // Creates the directory itself with any missing parents, and succeeds if it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    // The first failure ends the run; files already rendered stay in place.
    for (const auto &skin : DevSeed::skins) {
        if (!render(skin, out)) {
            std::fprintf(stderr, "could not render %.*s\n", int(skin.id.size()), skin.id.data());
            return 1;
        }
    }
    return 0;
}
