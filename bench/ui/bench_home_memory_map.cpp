// Where the memory of the app signed in on Home goes, against the minimal Qt Quick window, both a
// few seconds after start (as the home-memory figure takes them): each program's mappings
// (/proc/PID/smaps) summed by kind, as the private memory each wrote (Private_Dirty) and as PSS.
// No goal: it says which kind of memory makes the gap, for the home-memory figure to be read by.
#include "bench/eventloop.h"
#include "bench/median.h"
#include "bench/settled.h"
#include "shared-state/sharedstate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr int runs = 3;
constexpr int settleMs = 3000;

enum Kind : std::size_t {
    Heap,      // the main thread's malloc arena
    Anonymous, // other threads' arenas, large allocations, the JS heap, thread stacks, textures
    Code,      // anonymous executable memory: the JIT's code (llvmpipe's shaders, the JS JIT)
    Stack,     // the main thread's stack
    Shared,    // shared memory (X shared-memory images, memfd)
    Mesa,      // Mesa's, LLVM's, GL's and DRM's libraries
    Qt,        // Qt's libraries
    Libraries, // every other library, the app's own program included
    Fonts,
    Files, // other mapped files: QML and shader caches, locale and ICU data
    Kinds
};

constexpr std::array<const char *, Kinds> kindNames{
    "heap",         "anonymous", "JIT code",        "stack", "shared memory",
    "Mesa/LLVM/GL", "Qt",        "other libraries", "fonts", "other files"};

Kind kindOf(const QByteArray &perms, const QByteArray &path)
{
    if (path == "[heap]")
        return Heap;
    if (path == "[stack]")
        return Stack;
    if (path.isEmpty() || path.startsWith("[anon"))
        return perms.contains('x') ? Code : Anonymous;
    if (path.startsWith('['))
        return Libraries; // [vdso], [vvar]
    if (path.startsWith("/memfd:") || path.startsWith("/dev/shm") || path.startsWith("/SYSV"))
        return Shared;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.contains(".so")) {
        for (const char *mesa : {"libLLVM", "libgallium", "_dri.so", "libGL", "libEGL", "libglapi",
                                 "libgbm", "libdrm", "libxshmfence", "libOpenGL"}) {
            if (name.contains(mesa))
                return Mesa;
        }
        return name.startsWith("libQt6") ? Qt : Libraries;
    }
    if (name.endsWith(".ttf") || name.endsWith(".otf") || name.endsWith(".ttc")
        || name.endsWith(".pfb") || path.contains("/fonts/"))
        return Fonts;
    return path.endsWith("(deleted)") && path.contains("/memfd") ? Shared : Files;
}

struct Map {
    std::array<double, Kinds> dirtyKb{};
    std::array<double, Kinds> pssKb{};
    bool ok = false;
};

Map mapOf(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    Map map;
    if (!smaps.open(QIODevice::ReadOnly))
        return map;
    Kind kind = Files;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        // A mapping's header: "start-end perms offset dev inode [path]"; then its "Field: n kB".
        if (first.contains('-') && !first.endsWith(':')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 5)
                continue;
            kind = kindOf(f[1], f.size() > 5 ? f.mid(5).join(' ') : QByteArray());
            continue;
        }
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const auto kb = [&] {
            return line.mid(colon + 1).trimmed().split(' ').value(0).toDouble();
        };
        if (line.startsWith("Private_Dirty:"))
            map.dirtyKb[kind] += kb();
        else if (line.startsWith("Pss:"))
            map.pssKb[kind] += kb();
    }
    map.ok = true;
    return map;
}

Map settledMap(const QString &program, const QProcessEnvironment &environment)
{
    return settled<Map>(program, environment, settleMs, mapOf);
}

double mib(double kb)
{
    return kb / 1024;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString appProgram = QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper");
    const QString reference =
        QCoreApplication::applicationDirPath() + QStringLiteral("/lumavesper-minimal-window");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("home-memory-map: failed (no display; run inside scripts/with-session)\n");
        return 1;
    }
    for (const QString &program : {appProgram, reference}) {
        if (!QFileInfo(program).isExecutable()) {
            std::printf("home-memory-map: failed (%s is not built)\n", qPrintable(program));
            return 1;
        }
    }
    SharedState::Record record;
    SharedState::setAccount(record,
                            SharedState::Account{QStringLiteral("t"), QStringLiteral("a@b.c")},
                            SharedState::nowMs());
    SharedState::save(record);
    if (!SharedState::account()) {
        std::printf("home-memory-map: failed (could not store the signed-in record; is a Secret "
                    "Service running?)\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A closed loopback port: nothing the app asks for leaves the machine.
    environment.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
                       QStringLiteral("http://127.0.0.1:9"));
    environment.remove(QStringLiteral("LUMAVESPER_QUIT_AFTER_FIRST_FRAME"));

    std::array<std::vector<double>, Kinds> appDirty, refDirty, appPss, refPss;
    std::vector<double> appDirtyAll, refDirtyAll, appPssAll, refPssAll;
    for (int i = 0; i < runs; ++i) {
        // Each round starts with the other program.
        const bool appFirst = i % 2 == 0;
        const Map first = settledMap(appFirst ? appProgram : reference, environment);
        const Map second = settledMap(appFirst ? reference : appProgram, environment);
        const Map &a = appFirst ? first : second;
        const Map &r = appFirst ? second : first;
        if (!a.ok || !r.ok) {
            std::printf("home-memory-map: failed (a program did not stay up)\n");
            return 1;
        }
        double ad = 0, rd = 0, ap = 0, rp = 0;
        for (std::size_t k = 0; k < Kinds; ++k) {
            appDirty[k].push_back(a.dirtyKb[k]);
            refDirty[k].push_back(r.dirtyKb[k]);
            appPss[k].push_back(a.pssKb[k]);
            refPss[k].push_back(r.pssKb[k]);
            ad += a.dirtyKb[k];
            rd += r.dirtyKb[k];
            ap += a.pssKb[k];
            rp += r.pssKb[k];
        }
        appDirtyAll.push_back(ad);
        refDirtyAll.push_back(rd);
        appPssAll.push_back(ap);
        refPssAll.push_back(rp);
    }
    const auto breakdown = [&](const std::array<std::vector<double>, Kinds> &a,
                               const std::array<std::vector<double>, Kinds> &r) {
        std::string out;
        for (std::size_t k = 0; k < Kinds; ++k) {
            const double am = median(a[k]), rm = median(r[k]);
            char part[160];
            std::snprintf(part, sizeof part, "%s%s %.1f against %.1f (%+.1f)",
                          out.empty() ? "" : "; ", kindNames[k], mib(am), mib(rm), mib(am - rm));
            out += part;
        }
        return out;
    };
    std::printf("home-memory-written-map: ratio %.2f (no goal: where the written memory's gap "
                "is) app signed in on Home against the minimal Qt Quick window, Private_Dirty in "
                "MiB, %.1f s after start, medians of %d: all %.1f against %.1f; %s\n",
                median(appDirtyAll) / median(refDirtyAll), settleMs / 1000.0, runs,
                mib(median(appDirtyAll)), mib(median(refDirtyAll)),
                breakdown(appDirty, refDirty).c_str());
    std::printf("home-memory-pss-map: ratio %.2f (no goal: where the PSS gap is) the same "
                "programs' PSS in MiB: all %.1f against %.1f; %s\n",
                median(appPssAll) / median(refPssAll), mib(median(appPssAll)),
                mib(median(refPssAll)), breakdown(appPss, refPss).c_str());
    return 0;
}
