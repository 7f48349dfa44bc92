#pragma once

#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/support/localservice.h"
#include "app/ui/startup.h"
#include "app/ui/windowmemory.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <QtTest>

#include <algorithm>
#include <memory>

// What every screen test starts with: the local service on loopback as the service origin
// (set before the service client first reads it) and a fresh in-memory keychain behind the
// shared record.
namespace UiTest {

inline std::unique_ptr<LocalService> startService()
{
    auto service = std::make_unique<LocalService>();
    if (service->isRunning())
        qputenv("LUMAVESPER_SERVICE_ORIGIN", service->origin().toUtf8());
    return service;
}

// A fresh in-memory record, and nothing remembered from an earlier window (size, sort).
inline void freshRecord()
{
    SharedState::setKeychain(std::make_shared<MemoryKeychain>());
    QFile::remove(AppMemory::file());
}

inline void writeRecord(const std::function<void(SharedState::Record &)> &change)
{
    SharedState::Record record = SharedState::load();
    change(record);
    SharedState::save(record);
}

inline void signInRecord(const QString &token, const QString &email)
{
    writeRecord([&](SharedState::Record &r) {
        SharedState::setAccount(r, SharedState::Account{token, email}, SharedState::nowMs());
    });
}

// Signs up at the local service and returns its token.
inline QString tokenFor(LocalService &service, const QString &email)
{
    const QByteArray start =
        QJsonDocument(QJsonObject{{"email", email}}).toJson(QJsonDocument::Compact);
    if (service
            .request("POST", "/api/auth/email/start", start, {{"content-type", "application/json"}})
            .first
        != 200)
        return {};
    const QByteArray verify =
        QJsonDocument(
            QJsonObject{{"email", email}, {"code", service.lastCode(email)}, {"terms", true}})
            .toJson(QJsonDocument::Compact);
    const auto [status, body] = service.request("POST", "/api/auth/email/verify", verify,
                                                {{"content-type", "application/json"}});
    return status == 200 ? QJsonDocument::fromJson(body).object().value("account").toString()
                         : QString();
}

// Whether this process has mapped a shared library whose file name starts with fileName,
// whoever asked for it.
inline bool libraryLoaded(const QString &fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
        const QByteArray path = line.mid(line.lastIndexOf(' ') + 1);
        return QFileInfo(QString::fromLocal8Bit(path)).fileName().startsWith(fileName);
    });
}

} // namespace UiTest

// A screen test's main: the application object made the way the app makes its own.
#define LUMAVESPER_UI_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        Startup::prepare(); \
        Startup::leaveOutDepthBuffer(); \
        QGuiApplication app(argc, argv); \
        Startup::configure(app); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
