// Replays a fuzz target's corpus without libFuzzer: each file under the corpus folders (the
// compiled-in one, or those named on the command line) goes once through the target's
// LLVMFuzzerTestOneInput. A target that finds a fault aborts, so a crash or a sanitizer report
// fails the run; the file being replayed is named on standard error first.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char *argv[])
{
    QStringList folders;
    for (int i = 1; i < argc; ++i)
        folders << QString::fromLocal8Bit(argv[i]);
    if (folders.isEmpty())
        folders << QStringLiteral(LUMAVESPER_FUZZ_CORPUS);

    QStringList files;
    for (const QString &folder : folders) {
        if (!QDir(folder).exists()) {
            std::fprintf(stderr, "replay: no corpus folder %s\n", qPrintable(folder));
            return 2;
        }
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    // A corpus that lost its files would make the run pass while testing nothing.
    if (files.isEmpty()) {
        std::fprintf(stderr, "replay: the corpus is empty\n");
        return 2;
    }
    files.sort();

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray bytes = file.readAll();
        std::fprintf(stderr, "replay: %s (%lld bytes)\n", qPrintable(path),
                     qlonglong(bytes.size()));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                               size_t(bytes.size()));
    }
    std::fprintf(stderr, "replay: %lld inputs, no fault\n", qlonglong(files.size()));
    return 0;
}
