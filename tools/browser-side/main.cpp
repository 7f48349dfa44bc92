// lumavesper-browser-side: sends native messages to the host as a browser would and prints each
// reply as JSON, one per line.
#include "tools/browser-side/browserside.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumavesper-browser-side"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts the native-messaging host as a browser does, sends messages and prints each "
        "reply as JSON, one per line. Without message options it sends {\"type\":\"sync\"}."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("The host to start (default: lumavesper-extension beside this program)."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption firefoxOption(QStringLiteral("firefox"),
                                           QStringLiteral("Start the host with Firefox's arguments instead of a Chromium origin."));
    const QCommandLineOption rawOption(QStringLiteral("raw"),
                                       QStringLiteral("Send this text as one message (repeatable; sent first, in order)."),
                                       QStringLiteral("JSON"));
    const QCommandLineOption accountAtOption(QStringLiteral("account-at"),
                                             QStringLiteral("Sync: the browser side's account time in ms."),
                                             QStringLiteral("MS"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("Sync: the browser side's account."),
                                           QStringLiteral("TOKEN:EMAIL"));
    const QCommandLineOption signedOutOption(QStringLiteral("signed-out"),
                                             QStringLiteral("Sync: the browser side is signed out (account null)."));
    const QCommandLineOption seenNowOption(QStringLiteral("seen-now"),
                                           QStringLiteral("Sync: seenAt is now."));
    const QCommandLineOption onChartNowOption(QStringLiteral("on-chart-now"),
                                              QStringLiteral("Sync: onChartAt is now."));
    const QCommandLineOption sourceOption(QStringLiteral("source"),
                                          QStringLiteral("Sync: the skin the browser side shows."),
                                          QStringLiteral("KIND:ID"));
    parser.addOptions({hostOption, firefoxOption, rawOption, accountAtOption, accountOption,
                       signedOutOption, seenNowOption, onChartNowOption, sourceOption});
    parser.process(app);

    BrowserSide::SyncOptions sync;
    if (parser.isSet(accountAtOption)) {
        bool ok = false;
        sync.accountAt = parser.value(accountAtOption).toDouble(&ok);
        if (!ok) {
            std::fprintf(stderr, "--account-at wants a number of milliseconds\n");
            return 2;
        }
    }
    if (parser.isSet(accountOption)) {
        const QString value = parser.value(accountOption);
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        sync.accountToken = colon < 0 ? value : value.left(colon);
        sync.accountEmail = colon < 0 ? QString() : value.mid(colon + 1);
    }
    sync.signedOut = parser.isSet(signedOutOption);
    if (sync.signedOut && sync.accountToken) {
        std::fprintf(stderr, "--account and --signed-out exclude each other\n");
        return 2;
    }
    sync.seenNow = parser.isSet(seenNowOption);
    sync.onChartNow = parser.isSet(onChartNowOption);
    if (parser.isSet(sourceOption)) {
        const QString value = parser.value(sourceOption);
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            std::fprintf(stderr, "--source wants KIND:ID\n");
            return 2;
        }
        sync.sourceKind = value.left(colon);
        sync.sourceId = value.mid(colon + 1);
    }

    QList<QByteArray> payloads;
    for (const QString &raw : parser.values(rawOption))
        payloads.append(raw.toUtf8());
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    if (!sync.isEmpty())
        payloads.append(QJsonDocument(BrowserSide::syncMessage(sync, now)).toJson(QJsonDocument::Compact));
    if (payloads.isEmpty())
        payloads.append(QByteArrayLiteral("{\"type\":\"sync\"}"));

    const QString host = parser.isSet(hostOption)
        ? parser.value(hostOption)
        : QCoreApplication::applicationDirPath() + QLatin1String("/lumavesper-extension");
    const auto browser = parser.isSet(firefoxOption) ? BrowserSide::Browser::Firefox
                                                     : BrowserSide::Browser::Chromium;
    const BrowserSide::Exchange result =
        BrowserSide::exchange(host, BrowserSide::hostArguments(browser), payloads);
    if (!result.started) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(host));
        return 1;
    }
    for (const QByteArray &reply : result.replies)
        std::printf("%s\n", BrowserSide::printable(reply).constData());
    std::fflush(stdout);
    if (!result.finished) {
        std::fprintf(stderr, "the host did not exit at end of input\n");
        return 1;
    }
    if (result.exitCode != 0) {
        std::fprintf(stderr, "the host exited with status %d\n", result.exitCode);
        return 1;
    }
    if (result.replies.size() != payloads.size()) {
        std::fprintf(stderr, "sent %d messages, got %d replies\n", int(payloads.size()),
                     int(result.replies.size()));
        return 1;
    }
    return 0;
}
