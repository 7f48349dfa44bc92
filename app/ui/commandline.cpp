/*
 * Parses the command line before any application object exists and gives the caller either an exit
 * status or the go-ahead to start the window. A first parse of the raw arguments looks for unknown
 * options, turns logging on and decides whether there is anything to answer. If there is, a
 * QCoreApplication is made, the translations are loaded and a second Parser is built, in that
 * order, because the option texts are translated while a Parser is constructed.
 */
#include "app/ui/commandline.h"

#include "app/session/safari.h"
#include "app/ui/startup.h"
#include "platform/logging.h"
#include "platform/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace CommandLine {
namespace {

// Gives the free functions here a tr() with the translation context "CommandLine", since they have
// no QObject class to take one from.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// Writes by byte count rather than as a format string, so a percent sign in a path or a
// translation is printed as it stands.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The options are members beside the parser because handle() passes them to isSet(). Their
// initialisers run tr(), so a Parser built before loadTranslations() carries untranslated texts;
// that is enough for a probe whose texts are not printed.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            Text::tr("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               Text::tr("Show the version and exit.")};
    QCommandLineOption unregister{
        QStringLiteral("unregister"),
        Text::tr(
            "Remove the native-messaging manifests the app wrote for the browsers, then exit.")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        Text::tr(
            "Log each failure (the service, the keyring, the record's lock, the manifests, video "
            "loops, "
            "posters) to standard error; QT_LOGGING_RULES=\"lumavesper.*=true\" does the same.")};
    Parser()
    {
        parser.setApplicationDescription(Text::tr(
            "The companion app of the Lumavesper browser extension: it turns the extension on, "
            "signs you in, shows the skins and the Workshop and sends a skin to your chart."));
        parser.addOptions({help, version, unregister, verbose});
        // Qt's own options are written with one dash (-platform xcb).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    }
};

// The options QGuiApplication takes for itself; any other is a mistake.
bool isQtOption(const QString &name)
{
    // Names stand without dashes, as unknownOptionNames() reports them. "-platform xcb" is read as
    // the long option "platform" and a positional argument "xcb", so the name is found here and
    // the value raises no complaint.
    static const QStringList qt{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
        QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
        QStringLiteral("display"),         QStringLiteral("name"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("session"),         QStringLiteral("qmljsdebugger"),
        QStringLiteral("reverse"),         QStringLiteral("nograb"),
        QStringLiteral("dograb"),          QStringLiteral("sync"),
        QStringLiteral("widgetcount"),     QStringLiteral("testability")};
    return qt.contains(name);
}

QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    text += u'\n' + Text::tr("Environment (each variable overrides a setting built into the app):")
        + u'\n';
    const QList<Setting> all = settings();
    // The longest name sets the column: LUMAVESPER_CHROMIUM_EXTENSION_PAGE has 34 characters, so
    // names are padded to 36 and, after the two-space indent, the meanings start 38 characters in.
    qsizetype width = 0;
    for (const Setting &setting : all)
        width = std::max(width, setting.variable.size());
    for (const Setting &setting : all)
        text += QStringLiteral("  ") + setting.variable.leftJustified(width + 2) + setting.meaning
            + u'\n';
    return text;
}

int unregister()
{
    const Safari::Unregistered result = Safari::unregisterAppBundle();
    for (const QString &path : result.removed)
        print(stdout, Text::tr("Removed %1").arg(path) + u'\n');
    for (const QString &path : result.failed)
        print(stderr, Text::tr("Could not remove %1").arg(path) + u'\n');
    if (result.removed.isEmpty() && result.failed.isEmpty())
        print(stdout, Text::tr("No manifests to remove.") + u'\n');
    // One failure is enough for status 1, even when other manifests were removed, so a script can
    // tell that something was left behind.
    return result.failed.isEmpty() ? 0 : 1;
}

} // namespace

QList<Setting> settings()
{
    // Built anew on each call because the meanings are translated here; a list kept from an early
    // call would hold on to the language of that moment.
    return {
        {QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"),
         Text::tr("the service origin; must be https, except on a loopback host")},
        {QStringLiteral("LUMAVESPER_MEDIA_ORIGIN"),
         Text::tr("the media origin that serves Workshop files")},
        {QStringLiteral("LUMAVESPER_STORAGE_DOMAIN"),
         Text::tr("the object storage's public bucket domain")},
        {QStringLiteral("LUMAVESPER_CHART_DOMAIN"),
         Text::tr("the charting site's domain shown in the setup checklist")},
        {QStringLiteral("LUMAVESPER_BROWSER"),
         Text::tr("the browser that runs the extension: a command or a desktop entry id; empty "
                  "means your default web browser")},
        {QStringLiteral("LUMAVESPER_EXTENSION_IDS"),
         Text::tr("allowed extension ids for Firefox-family browsers, comma-separated")},
        {QStringLiteral("LUMAVESPER_EXTENSION_ORIGINS"),
         Text::tr("allowed extension origins for Chromium-family browsers, comma-separated")},
        {QStringLiteral("LUMAVESPER_MANIFEST_DIRS"),
         Text::tr("extra native-messaging manifest folders, colon-separated firefox:PATH or "
                  "chromium:PATH")},
        {QStringLiteral("LUMAVESPER_FIREFOX_EXTENSION_PAGE"),
         Text::tr("where Firefox-family users get the extension; empty means the service's "
                  "download page")},
        {QStringLiteral("LUMAVESPER_CHROMIUM_EXTENSION_PAGE"),
         Text::tr("where Chromium-family users get the extension; empty means the service's "
                  "download page")},
        {QStringLiteral("LUMAVESPER_REDUCE_MOTION"),
         Text::tr("1 or 0 overrides the desktop's animation setting")},
    };
}

std::optional<int> handle(int &argc, char **argv)
{
    // QCoreApplication::arguments() needs an application object, so argv is converted by hand.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    {
        // parse() leaves errors to the caller, where process() would print them and end the
        // program itself. Its result is dropped because the unknown names are examined next.
        Parser probe;
        (void)probe.parser.parse(arguments);
        QStringList unknown = probe.parser.unknownOptionNames();
        unknown.removeIf(isQtOption);
        // Unknown options are dealt with before any known one, so "--help --bogus" prints the
        // usage to standard error and returns 2, not 0.
        if (!unknown.isEmpty()) {
            // Said before the window's application object exists: no display needed.
            QCoreApplication app(argc, argv);
            Startup::loadTranslations(app);
            QCoreApplication::setApplicationName(QStringLiteral("lumavesper"));
            Parser p;
            (void)p.parser.parse(QCoreApplication::arguments());
            print(stderr,
                  Text::tr("lumavesper: unknown option “%1”").arg(unknown.constFirst()) + u'\n'
                      + helpText(p.parser));
            return 2;
        }
        // Done ahead of the return below, so --verbose counts for a normal start as well as for
        // the options answered here.
        if (probe.parser.isSet(probe.verbose))
            Logging::enableAll();
        // On this path no application object has been constructed, so argc and argv are untouched
        // and the caller can create its own; Qt allows only one at a time.
        if (!probe.parser.isSet(probe.help) && !probe.parser.isSet(probe.version)
            && !probe.parser.isSet(probe.unregister))
            return std::nullopt;
    }

    QCoreApplication app(argc, argv);
    Startup::loadTranslations(app);
    QCoreApplication::setApplicationName(QStringLiteral("lumavesper"));
    QCoreApplication::setApplicationVersion(Settings::version());
    Parser p;
    (void)p.parser.parse(QCoreApplication::arguments());
    // The order of these checks is the precedence: --help wins over --version, and --unregister
    // runs only when neither is given.
    if (p.parser.isSet(p.help)) {
        print(stdout, helpText(p.parser));
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        print(stdout, QStringLiteral("lumavesper %1\n").arg(Settings::version()));
        return 0;
    }
    return unregister();
}

} // namespace CommandLine
