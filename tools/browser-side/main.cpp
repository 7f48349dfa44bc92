// lumavesper-browser-side: sends native messages to the host as a browser would and prints each
// reply as JSON, one per line. An account's token never comes from the command line, where
// every user's `ps` shows it: it is read from standard input (--token-stdin) or taken from
// LUMAVESPER_ACCOUNT_TOKEN, which is removed before the host starts.
#include "tools/browser-side/browserside.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Shared by the lookup, the removal and the error messages, so that they name the same variable.
constexpr char tokenVariable[] = "LUMAVESPER_ACCOUNT_TOKEN";

} // namespace

// Turns the options into payloads, runs one exchange with the host and reports it. Status 2 means
// the options were refused before any host started, 1 that the host could not start or did not
// behave, 0 that it ended normally with as many replies as messages.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumavesper-browser-side"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Starts the native-messaging host as a browser does, sends messages and prints each "
        "reply as JSON, one per line. Without message options it sends {\"type\":\"sync\"}."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(
        QStringLiteral("host"),
        QStringLiteral("The host to start (default: lumavesper-extension beside this program)."),
        QStringLiteral("PATH"));
    const QCommandLineOption firefoxOption(
        QStringLiteral("firefox"),
        QStringLiteral("Start the host with Firefox's arguments instead of a Chromium origin."));
    const QCommandLineOption rawOption(
        QStringLiteral("raw"),
        QStringLiteral("Send this text as one message (repeatable; sent first, in order)."),
        QStringLiteral("JSON"));
    const QCommandLineOption accountAtOption(
        QStringLiteral("account-at"),
        QStringLiteral("Sync: the browser side's account time in ms."), QStringLiteral("MS"));
    const QCommandLineOption accountOption(
        QStringLiteral("account"),
        QStringLiteral("Sync: the browser side's account, with the token from "
                       "--token-stdin or LUMAVESPER_ACCOUNT_TOKEN."),
        QStringLiteral("EMAIL"));
    const QCommandLineOption tokenStdinOption(
        QStringLiteral("token-stdin"),
        QStringLiteral("Read the account's token from the first line of standard input."));
    const QCommandLineOption signedOutOption(
        QStringLiteral("signed-out"),
        QStringLiteral("Sync: the browser side is signed out (account null)."));
    const QCommandLineOption seenNowOption(QStringLiteral("seen-now"),
                                           QStringLiteral("Sync: seenAt is now."));
    const QCommandLineOption onChartNowOption(QStringLiteral("on-chart-now"),
                                              QStringLiteral("Sync: onChartAt is now."));
    const QCommandLineOption sourceOption(QStringLiteral("source"),
                                          QStringLiteral("Sync: the skin the browser side shows."),
                                          QStringLiteral("KIND:ID"));
    parser.addOptions({hostOption, firefoxOption, rawOption, accountAtOption, accountOption,
                       tokenStdinOption, signedOutOption, seenNowOption, onChartNowOption,
                       sourceOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    BrowserSide::SyncOptions sync;
    if (parser.isSet(accountAtOption)) {
        bool ok = false;
        // Zero is a time like any other here: the optional, not the value, tells whether the
        // option was given.
        sync.accountAt = parser.value(accountAtOption).toDouble(&ok);
        if (!ok) {
            std::fprintf(stderr, "--account-at wants a number of milliseconds\n");
            return 2;
        }
    }
    // Read in any case, so the host never inherits it.
    const QByteArray environmentToken = qgetenv(tokenVariable);
    // Has to follow the copy above and come before the host starts, because QProcess hands a child
    // the environment as it is at that moment.
    qunsetenv(tokenVariable);
    if (parser.isSet(accountOption)) {
        sync.accountEmail = parser.value(accountOption);
        // Catches a token appended to the address after a colon and ends before anything is sent.
        if (sync.accountEmail.contains(QLatin1Char(':'))) {
            std::fprintf(stderr,
                         "--account takes the e-mail only; pass the token with --token-stdin "
                         "or %s, never on the command line\n",
                         tokenVariable);
            return 2;
        }
        QString token;
        // Standard input wins when the variable is set as well. Only the first line is read, and
        // trimming removes a carriage return or stray spaces.
        if (parser.isSet(tokenStdinOption)) {
            std::string line;
            std::getline(std::cin, line);
            token = QString::fromStdString(line).trimmed();
        } else {
            token = QString::fromUtf8(environmentToken);
        }
        // Covers both sources: an unset variable and an input that ends at once both leave the
        // token empty.
        if (token.isEmpty()) {
            std::fprintf(stderr, "--account needs a token: --token-stdin or %s\n", tokenVariable);
            return 2;
        }
        sync.accountToken = token;
    } else if (parser.isSet(tokenStdinOption)) {
        // Without an e-mail there is no account for the token to belong to, so the option is
        // refused rather than ignored.
        std::fprintf(stderr, "--token-stdin goes with --account\n");
        return 2;
    }
    sync.signedOut = parser.isSet(signedOutOption);
    // syncMessage looks at the token first and would drop signedOut without a word, so the pair is
    // refused here.
    if (sync.signedOut && sync.accountToken) {
        std::fprintf(stderr, "--account and --signed-out exclude each other\n");
        return 2;
    }
    sync.seenNow = parser.isSet(seenNowOption);
    sync.onChartNow = parser.isSet(onChartNowOption);
    if (parser.isSet(sourceOption)) {
        const QString value = parser.value(sourceOption);
        // Splits at the first colon, so the id may contain more of them: "a:b:c" gives kind "a"
        // and id "b:c".
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            std::fprintf(stderr, "--source wants KIND:ID\n");
            return 2;
        }
        sync.sourceKind = value.left(colon);
        sync.sourceId = value.mid(colon + 1);
    }

    QList<QByteArray> payloads;
    // Raw texts are passed on as typed, without a check that they are JSON, so malformed messages
    // can be sent to the host too.
    for (const QString &raw : parser.values(rawOption))
        payloads.append(raw.toUtf8());
    // Taken once, so all the stamps in one message are equal.
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    if (!sync.isEmpty())
        payloads.append(
            QJsonDocument(BrowserSide::syncMessage(sync, now)).toJson(QJsonDocument::Compact));
    // Reached with an empty list only when neither --raw nor a sync option was given; --raw alone
    // adds no sync message.
    if (payloads.isEmpty())
        payloads.append(QByteArrayLiteral("{\"type\":\"sync\"}"));

    // The default is found from this program's own folder, so it does not depend on the working
    // directory.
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
    // Replies are printed before the checks below, so those that arrived before a failure are
    // still shown.
    for (const QByteArray &reply : result.replies)
        std::printf("%s\n", BrowserSide::printable(reply).constData());
    // Standard output may be buffered; flushing it puts the replies ahead of any error message
    // when both streams go to the same place.
    std::fflush(stdout);
    // Checked before the exit code, because a host killed at the timeout also has the code -1 and
    // would otherwise be reported as having exited with that status.
    if (!result.finished) {
        std::fprintf(stderr, "the host did not exit at end of input\n");
        return 1;
    }
    if (result.exitCode != 0) {
        std::fprintf(stderr, "the host exited with status %d\n", result.exitCode);
        return 1;
    }
    // One reply is expected for each message. Two --raw texts and --seen-now make three payloads,
    // so two replies end with status 1. A last reply cut short counts as missing, since unframe
    // drops it.
    if (result.replies.size() != payloads.size()) {
        std::fprintf(stderr, "sent %d messages, got %d replies\n", int(payloads.size()),
                     int(result.replies.size()));
        return 1;
    }
    return 0;
}
