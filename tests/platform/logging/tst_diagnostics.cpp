// Diagnostics, run for real: every lumavesper category starts off at every level; the app with
// --verbose (or QT_LOGGING_RULES) and the host with LUMAVESPER_HOST_VERBOSE=1, driven through
// real failures, write one line per failure under the failure's category, and no line ever holds
// the token, the sign-in code or the e-mail address in play, even where the failing answer
// quotes them back. Without the switch neither writes a line.
#include "app/service/api.h"
#include "app/skins/posternetwork.h"
#include "app/video/loopingvideo.h"
#include "platform/desktop/nativehost.h"
#include "platform/logging.h"
#include "shared-state/sharedstate.h"
#include "tests/support/hostileserver.h"
#include "tests/support/localservice.h"
#include "tests/support/settle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMutex>
#include <QProcess>
#include <QQuickImageResponse>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

const QString token = QStringLiteral("tok-7f3c91e2d4b8a6");
const QString email = QStringLiteral("Pat.Diagnose@Example.com");
const QString code = QStringLiteral("482913");
const QString noBus = QStringLiteral("unix:path=/nonexistent/lumavesper-no-bus");

// A failing answer that quotes every secret back, as a careless service or proxy might.
QByteArray quotingBody()
{
    return QJsonDocument(
               QJsonObject{{"error",
                            QStringLiteral("no such code %1 for %2 (%3)").arg(code, email, token)}})
        .toJson(QJsonDocument::Compact);
}

// The first secret found in text, ignoring case (the app lower-cases addresses); empty if none.
QString secretIn(const QString &text)
{
    for (const QString &secret : {token, email, code}) {
        if (text.contains(secret, Qt::CaseInsensitive))
            return secret;
    }
    return {};
}

QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Keeps this process's lumavesper lines as "category: message"; the rest goes to QTest.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strncmp(context.category, "lumavesper.", 11) == 0) {
        const QMutexLocker lock(&g_mutex);
        g_lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
        return;
    }
    g_previous(type, context, message);
}

QStringList lines()
{
    const QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool logged(const QString &prefix)
{
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(),
                       [&](const QString &line) { return line.startsWith(prefix); });
}

QByteArray framed(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length) + payload;
}

} // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;
    QTemporaryDir m_dir;

    // The real app against the local service, its manifests aimed at a folder it cannot write them
    // in.
    QProcessEnvironment appEnvironment(const QStringList &extra) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.insert(QStringLiteral("LUMAVESPER_SERVICE_ORIGIN"), m_service->origin());
        env.insert(QStringLiteral("LUMAVESPER_MANIFEST_DIRS"),
                   QStringLiteral("firefox:") + m_dir.filePath("blocked"));
        env.insert(QStringLiteral("LUMAVESPER_BROWSER"), QStringLiteral("true"));
        for (const QString &pair : extra)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        return env;
    }

    // Signed in with the token in the real keyring; the service refuses the account check with
    // an answer quoting the secrets.
    void signedInAndRefused()
    {
        SharedState::Record record;
        SharedState::setAccount(record, SharedState::Account{token, email}, SharedState::nowMs());
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        LocalService::Fault refused;
        refused.body = quotingBody();
        QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), refused));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"), "run without QT_LOGGING_RULES");
        g_previous = qInstallMessageHandler(capture);
        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        QVERIFY(m_dir.isValid());
        // A folder where the manifest file should be: no permission bits stop root, this does.
        QVERIFY(QDir(m_dir.path())
                    .mkpath(QStringLiteral("blocked/") + QLatin1String(NativeHost::hostName)
                            + QStringLiteral(".json")));
        setLoopStallTimeout(2000);
    }

    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        m_service->clearFaults();
        const QMutexLocker lock(&g_mutex);
        g_lines.clear();
    }

    // Off at every level, warnings included, until asked; then on at every level.
    void offUntilAsked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("service") << lcService().categoryName();
        QTest::newRow("record") << lcRecord().categoryName();
        QTest::newRow("keyring") << lcKeyring().categoryName();
        QTest::newRow("manifests") << lcManifests().categoryName();
        QTest::newRow("video") << lcVideo().categoryName();
        QTest::newRow("posters") << lcPosters().categoryName();
    }

    void offUntilAsked()
    {
        QFETCH(QString, name);
        const QList<const QLoggingCategory *> all{&lcService(),   &lcRecord(), &lcKeyring(),
                                                  &lcManifests(), &lcVideo(),  &lcPosters()};
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](const QLoggingCategory *c) {
            return name == QLatin1String(c->categoryName());
        });
        QVERIFY(it != all.cend());
        const QLoggingCategory &category = **it;
        QVERIFY(name.startsWith(QLatin1String("lumavesper.")));
        for (QtMsgType level : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            QVERIFY2(!category.isEnabled(level), qPrintable(QString::number(level)));
        Logging::enableAll();
        for (QtMsgType level : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            QVERIFY2(category.isEnabled(level), qPrintable(QString::number(level)));
        // A rule of the user's still quiets one.
        QLoggingCategory::setFilterRules(QStringLiteral("lumavesper.*=true\n") + name
                                         + QStringLiteral("=false"));
        QVERIFY(!category.isWarningEnabled());
    }

    // A sign-in with a code and an address, and an account call with the token, each failing at
    // the local service with an answer that quotes all three back.
    void serviceFailures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start, 500")
            << "/api/auth/email/start" << 500 << false
            << "lumavesper.service: POST /api/auth/email/start failed: HTTP 500";
        QTest::newRow("verify, 400")
            << "/api/auth/email/verify" << 400 << false
            << "lumavesper.service: POST /api/auth/email/verify failed: HTTP 400";
        QTest::newRow("verify, dropped")
            << "/api/auth/email/verify" << 0 << true
            << "lumavesper.service: POST /api/auth/email/verify failed: RemoteHostClosedError";
        QTest::newRow("me, 401") << "/api/account/me" << 401 << false
                                 << "lumavesper.service: POST /api/account/me failed: HTTP 401";
        QTest::newRow("likes, 503")
            << "/api/workshop/likes" << 503 << false
            << "lumavesper.service: POST /api/workshop/likes failed: HTTP 503";
    }

    void serviceFailures()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, expected);
        Logging::enableAll();
        LocalService::Fault fault;
        fault.status = status;
        fault.body = quotingBody();
        fault.drop = drop;
        QVERIFY(m_service->setFault(route, fault));
        if (route.endsWith(u"/start")) {
            QVERIFY(LVTest::settle(API::startEmail(email)).failure);
        } else if (route.endsWith(u"/verify")) {
            QVERIFY(LVTest::settle(API::verifyEmail(email, code)).failure);
        } else if (route.endsWith(u"/me")) {
            QVERIFY(LVTest::settle(API::me(token)).failure);
        } else {
            QVERIFY(LVTest::settle(API::workshopLikes(token)).value);
        }
        QCOMPARE(lines(), QStringList{expected});
        QVERIFY2(secretIn(lines().join(u'\n')).isEmpty(), qPrintable(lines().join(u'\n')));
    }

    // A loop that is no video, one whose host never answers and a missing poster, all at URLs
    // whose query holds the token (as a signed storage URL's signature would): each logged with
    // its reason, without the query.
    void brokenMedia_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not a video")
            << QByteArray("/broken.webm") << int(HostileServer::Mode::Answer)
            << "lumavesper.video: loop %1/broken.webm failed: QMediaPlayer::";
        QTest::newRow("stalled loop")
            << QByteArray("/stalled.webm") << int(HostileServer::Mode::Stall)
            << "lumavesper.video: loop %1/stalled.webm given up: stalled";
        QTest::newRow("missing poster")
            << QByteArray("/missing.jpg") << -1
            << "lumavesper.posters: poster /missing.jpg failed: ContentNotFoundError";
    }

    void brokenMedia()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        Logging::enableAll();
        HostileServer server;
        QVERIFY(!server.origin().isEmpty());
        const QString url =
            server.origin() + QString::fromLatin1(path) + QStringLiteral("?sig=") + token;
        LoopingVideo video;
        std::unique_ptr<PosterImageProvider> provider;
        std::unique_ptr<QQuickImageResponse> response;
        if (mode >= 0) {
            server.setRoute(path,
                            HostileServer::route(HostileServer::Mode(mode),
                                                 QByteArray("not a video ") + token.toUtf8(),
                                                 "video/webm"));
            startLoopingVideo(url, QString(), video);
        } else {
            provider = std::make_unique<PosterImageProvider>(m_dir.filePath("posters"));
            response.reset(provider->requestImageResponse(
                PosterImageProvider::sourceFor(url).path().mid(1), QSize(320, 180)));
        }
        if (expected.contains(u"%1"))
            expected = expected.arg(server.origin());
        QTRY_VERIFY_WITH_TIMEOUT(logged(expected), 60000);
        const QString all = lines().join(u'\n');
        QVERIFY2(secretIn(all).isEmpty(), qPrintable(all));
        stopLoopingVideo(video);
    }

    // The record's lock held elsewhere: the write is given up on, and says so.
    void lockNotAcquired()
    {
        Logging::enableAll();
        const SharedState::Lock held(0);
        QVERIFY(held.isHeld());
        const SharedState::Modified result = SharedState::modify(
            [](SharedState::Record &record) {
            SharedState::setAccount(record, SharedState::Account{token, email},
                                    SharedState::nowMs());
            return true;
            },
            1);
        QCOMPARE(result.outcome, SharedState::WriteOutcome::LockTimedOut);
        QVERIFY2(logged(QStringLiteral(
                     "lumavesper.record: record not written: its lock was not acquired in time")),
                 qPrintable(lines().join(u'\n')));
        QVERIFY2(secretIn(lines().join(u'\n')).isEmpty(), qPrintable(lines().join(u'\n')));
    }

    // The real app, signed in with the token in the real keyring: the service refuses the
    // account check with an answer quoting the secrets, the manifest cannot be written, or
    // there is no store at all.
    void appVerbose_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("expected");
        const QStringList serviceAndManifests{
            "lumavesper.service: POST /api/account/me failed: HTTP 500",
            "lumavesper.manifests: manifest not written: "};
        QTest::newRow("--verbose")
            << QStringList{"--verbose"} << QStringList{} << serviceAndManifests;
        QTest::newRow("QT_LOGGING_RULES")
            << QStringList{} << QStringList{"QT_LOGGING_RULES=lumavesper.*=true"}
            << serviceAndManifests;
        QTest::newRow("no store")
            << QStringList{"--verbose"} << QStringList{"DBUS_SESSION_BUS_ADDRESS=" + noBus}
            << QStringList{"lumavesper.keyring: record not read: store status -25291"};
    }

    void appVerbose()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);
        signedInAndRefused();
        if (QTest::currentTestFailed())
            return;

        QProcess app;
        app.setProcessEnvironment(appEnvironment(environment));
        app.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper"), arguments);
        QVERIFY(app.waitForStarted());
        QString err;
        const auto sawAll = [&] {
            err += QString::fromUtf8(app.readAllStandardError());
            return std::all_of(expected.cbegin(), expected.cend(), [&](const QString &line) {
                return err.contains(u'\n' + line) || err.startsWith(line);
            });
        };
        const bool saw = QTest::qWaitFor(sawAll, 60000);
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        err += QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(saw, qPrintable(err));
        QVERIFY2(secretIn(err).isEmpty(), qPrintable(err));
        // The manifest line says why.
        for (const QString &line : err.split(u'\n')) {
            if (line.startsWith(QLatin1String("lumavesper.manifests:")))
                QVERIFY2(line.contains(m_dir.filePath("blocked"))
                             && line.section(QStringLiteral(".json"), 1).trimmed().size() > 0,
                         qPrintable(line));
        }
    }

    // The same failures without the switch: not one category line.
    void appQuiet()
    {
        signedInAndRefused();
        if (QTest::currentTestFailed())
            return;

        QProcess app;
        app.setProcessEnvironment(appEnvironment({}));
        app.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper"), QStringList());
        QVERIFY(app.waitForStarted());
        const bool asked = QTest::qWaitFor(
            [&] {
            const std::optional<LocalService::Request> last = m_service->lastRequest();
            return last && last->target == u"/api/account/me";
            },
            60000);
        // Time for the refusal to come back and be handled before the app is ended.
        QTest::qWait(1500);
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
        QVERIFY(asked);
        const QString err = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(secretIn(err).isEmpty(), qPrintable(err));
    }

    // The real host, started as a browser starts it, with a sync message carrying an account,
    // and no store to write it to, or a locked one. Last: the store stays locked.
    void host_data()
    {
        QTest::addColumn<QString>("switchValue");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quiet") << QString() << false << QString();
        QTest::newRow("quiet, 0") << "0" << false << QString();
        QTest::newRow("verbose, no store")
            << "1" << false << "lumavesper.keyring: record not read: store status -25291";
        QTest::newRow("quiet, locked") << QString() << true << QString();
        QTest::newRow("verbose, locked")
            << "1" << true << "lumavesper.keyring: record not read: store status -25308";
    }

    void host()
    {
        QFETCH(QString, switchValue);
        QFETCH(bool, locked);
        QFETCH(QString, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (locked) {
            // Only ever lock a throwaway keyring, never a real desktop's.
            QCOMPARE(qgetenv("LUMAVESPER_IN_SESSION"), QByteArray("1"));
            QDBusMessage lock = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
            lock.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{
                QDBusObjectPath("/org/freedesktop/secrets/aliases/default")})});
            QCOMPARE(QDBusConnection::sessionBus().call(lock, QDBus::Block, 10000).type(),
                     QDBusMessage::ReplyMessage);
        } else {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
        }
        if (!switchValue.isEmpty())
            env.insert(QStringLiteral("LUMAVESPER_HOST_VERBOSE"), switchValue);
        const QByteArray message =
            QJsonDocument(QJsonObject{{"type", "sync"},
                                      {"seenAt", 1},
                                      {"accountAt", 5},
                                      {"account", QJsonObject{{"token", token}, {"email", email}}}})
                .toJson(QJsonDocument::Compact);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                      {QStringLiteral("chrome-extension://test/")});
        QVERIFY(process.waitForStarted());
        process.write(framed(message));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Standard output is one reply frame and nothing else.
        QVERIFY(out.size() > 4);
        quint32 length = 0;
        std::memcpy(&length, out.constData(), 4);
        QCOMPARE(qsizetype(length) + 4, out.size());
        QVERIFY(QJsonDocument::fromJson(out.mid(4)).isObject());
        QVERIFY2(secretIn(err).isEmpty(), qPrintable(err));
        if (expected.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.split(u'\n').contains(expected), qPrintable(err));
    }
};

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
