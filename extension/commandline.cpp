/*
 * Decides from an argument list whether the host should serve, show help or show its version, and
 * separately whether it logs failures. Both decisions read the options through a new Parser, and
 * only when the caller reports a terminal, so no parse state lasts between calls. answer() takes
 * the first decision, prints the matching text and tells its caller whether to stop.
 */
#include "extension/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace HostCommandLine {
namespace {

// The options are members because isSet() is later asked about the same objects that the
// constructor registered.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("HostCommandLine", "Show this help and exit.")};
    QCommandLineOption version{
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("HostCommandLine", "Show the version and exit.")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QCoreApplication::translate("HostCommandLine",
                                    "Log failures (a store status, a lock not acquired in "
                                    "time) to standard error. A browser passes no options: "
                                    "set %1=1 in its environment instead.")
            .arg(QLatin1String(verboseVariable))};
    Parser()
    {
        parser.setApplicationDescription(QCoreApplication::translate(
            "HostCommandLine",
            "The native-messaging host of the Lumavesper browser extension. Browsers start it "
            "through the manifests that the Lumavesper app writes; it reads messages on standard "
            "input and answers on standard output. The browser's own arguments (the caller's "
            "origin, or a manifest path and an extension id) are ignored."));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(verbose);
    }
};

} // namespace

Action action(const QStringList &arguments, bool atTerminal)
{
    if (!atTerminal)
        return Action::Serve;
    Parser p;
    // Unknown options are a browser's business, not an error.
    (void)p.parser.parse(arguments);
    // Help is tested first, so "-v --help" gives Help.
    if (p.parser.isSet(p.help))
        return Action::Help;
    if (p.parser.isSet(p.version))
        return Action::Version;
    return Action::Serve;
}

bool verbose(const QStringList &arguments, bool atTerminal, const QByteArray &variable)
{
    // Tested before the terminal check, so it also works over pipes. The match is exact: "true" or
    // an unset variable does not count.
    if (variable == "1")
        return true;
    if (!atTerminal)
        return false;
    Parser p;
    (void)p.parser.parse(arguments);
    return p.parser.isSet(p.verbose);
}

bool verbose(int argc, char **argv)
{
    // main() calls this before it creates QCoreApplication, so the list is built from argv. The
    // program name stays in front, where parse() expects it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return verbose(arguments, isatty(STDIN_FILENO) || isatty(STDOUT_FILENO),
                   qgetenv(verboseVariable));
}

QString helpText()
{
    return Parser().parser.helpText();
}

QString versionText()
{
    return QStringLiteral("lumavesper-extension %1\n").arg(QStringLiteral(LV_VERSION));
}

bool answer(const QStringList &arguments)
{
    const Action what = action(arguments, isatty(STDIN_FILENO) || isatty(STDOUT_FILENO));
    // Returns before anything is written, since standard output must then carry frames only.
    if (what == Action::Serve)
        return false;
    const QByteArray text = (what == Action::Help ? helpText() : versionText()).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace HostCommandLine
