#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// For tests that use the one shared keychain item or count change signals: the test runs itself
// again inside a throwaway session of its own (scripts/with-session: private bus, Secret Service
// and runtime directory), so tests running in parallel cannot disturb each other.
namespace PrivateSession {

[[nodiscard]] inline bool inside()
{
    return qgetenv("LUMAVESPER_PRIVATE_SESSION") == "1";
}

template<typename Test>
int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!inside()) {
        QProcess session;
        session.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LUMAVESPER_IN_SESSION"));
        env.insert(QStringLiteral("LUMAVESPER_NO_DISPLAY"), QStringLiteral("1"));
        env.insert(QStringLiteral("LUMAVESPER_PRIVATE_SESSION"), QStringLiteral("1"));
        session.setProcessEnvironment(env);
        QStringList args = app.arguments();
        args[0] = QCoreApplication::applicationFilePath();
        session.start(QStringLiteral(LUMAVESPER_SOURCE_DIR "/scripts/with-session"), args);
        if (!session.waitForFinished(-1))
            return 1;
        return session.exitStatus() == QProcess::NormalExit ? session.exitCode() : 1;
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace PrivateSession

#define LUMAVESPER_PRIVATE_SESSION_MAIN(Test) \
    int main(int argc, char *argv[]) { return PrivateSession::run<Test>(argc, argv); }
