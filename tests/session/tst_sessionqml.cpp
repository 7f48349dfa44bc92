#include "app/service/api.h"
#include "app/session/browserinfo.h"
#include "app/session/safari.h"
#include "app/session/session.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/support/settle.h"
#include "tests/support/localservice.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)

namespace {

const QByteArray kProbe = R"(
import QtQml
import Lumavesper.Session

QtObject {
    required property Session session
    property var answer: "unset"
    property var outcome: null
    property var alert: null

    function query() { Safari.querySafariExtensionEnabled().then(function (v) { answer = v }) }
    function signIn(email, code) { session.signInTask(email, code).then(function (r) { outcome = r }) }
    function deleteAccount() { session.deleteAccountTask().then(function (r) { outcome = r }) }
    function refresh() { session.refreshAccountTask().then(function (r) { outcome = r }) }
    function closeAlert() { Safari.alertClosed() }

    property Connections alerts: Connections {
        target: Safari
        function onAlertRequested(title, body) { alert = [title, body] }
    }
    Component.onCompleted: Safari.presentAlerts()
}
)";

} // namespace

// What QML sees of the session and the browser functions: the module's types, the outcome of
// each operation, and the alert hook.
class TestSessionQml : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> m_service;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QObject> m_probe;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("PATH", "/nonexistent");  // nothing can be launched
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->isRunning());
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        SharedState::setKeychain(m_keychain);
    }

    void init()
    {
        m_keychain->clear();
        m_engine = std::make_unique<QQmlEngine>();
        m_session = std::make_unique<Session>();
        QQmlComponent component(m_engine.get());
        component.setData(kProbe, QUrl(QStringLiteral("qrc:/probe.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_probe.reset(component.createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(m_session.get())}}));
        QVERIFY(m_probe);
    }

    void cleanup()
    {
        m_probe.reset();
        m_engine.reset();
        m_session.reset();
    }

    void cleanupTestCase()
    {
        SharedState::setKeychain(nullptr);
    }

    void constants()
    {
        QQmlComponent component(m_engine.get());
        component.setData("import QtQml\nimport Lumavesper.Session\nQtObject {"
                          " property string chart: Safari.chartPageURL;"
                          " property string media: Safari.mediaPageURL;"
                          " property string id: Safari.extensionIdentifier }",
                          QUrl(QStringLiteral("qrc:/constants.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("chart").toString(), Safari::chartPageURL());
        QCOMPARE(object->property("media").toString(), m_service->origin() + QStringLiteral("/safari?action=media"));
        QCOMPARE(object->property("id").toString(), QStringLiteral("com.lumavesper.app.Extension"));
    }

    void queryAnswersNull()
    {
        QMetaObject::invokeMethod(m_probe.get(), "query");
        QTRY_VERIFY(m_probe->property("answer").toString() != QStringLiteral("unset"));
        QVERIFY(m_probe->property("answer").isNull());
    }

    void signInFailureOutcome()
    {
        QMetaObject::invokeMethod(m_probe.get(), "signIn", Q_ARG(QVariant, QStringLiteral("nobody@example.com")),
                                  Q_ARG(QVariant, QStringLiteral("123456")));
        QTRY_VERIFY(!m_probe->property("outcome").isNull());
        const QVariantMap outcome = m_probe->property("outcome").toMap();
        QCOMPARE(outcome.value(QStringLiteral("ok")).toBool(), false);
        QVERIFY(outcome.value(QStringLiteral("status")).toInt() >= 400);
        QVERIFY(!outcome.value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY(!m_session->account());
    }

    void signInSuccessOutcome()
    {
        const QString address = QStringLiteral("qml@example.com");
        LVTest::run(API::startEmail(address));
        const QString code = m_service->lastCode(address);
        QVERIFY(!code.isEmpty());
        QMetaObject::invokeMethod(m_probe.get(), "signIn", Q_ARG(QVariant, QStringLiteral(" QML@example.com")),
                                  Q_ARG(QVariant, code));
        QTRY_VERIFY(!m_probe->property("outcome").isNull());
        QCOMPARE(m_probe->property("outcome").toMap(), (QVariantMap{{QStringLiteral("ok"), true}}));
        QCOMPARE(m_session->property("email").toString(), address);
    }

    void deleteWhileSignedOutOutcome()
    {
        QMetaObject::invokeMethod(m_probe.get(), "deleteAccount");
        QTRY_VERIFY(!m_probe->property("outcome").isNull());
        QCOMPARE(m_probe->property("outcome").toMap(), (QVariantMap{{QStringLiteral("ok"), true}}));
    }

    void refreshOutcome()
    {
        QMetaObject::invokeMethod(m_probe.get(), "refresh");
        QTRY_VERIFY(!m_probe->property("outcome").isNull());
        QCOMPARE(m_probe->property("outcome").toMap(), (QVariantMap{{QStringLiteral("ok"), true}}));
    }

    void alertThroughQml()
    {
        const auto done = std::make_shared<bool>(false);
        auto help = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("Why"));
            *done = true;
        }(done);
        const QVariantList alert = m_probe->property("alert").toList();
        QCOMPARE(alert.size(), 2);
        const BrowserInfo words;
        QCOMPARE(alert[0].toString(), words.enableHelpTitle());
        QCOMPARE(alert[1].toString(), words.enableHelpBody(QStringLiteral("Why")));
        QVERIFY(!*done);
        QMetaObject::invokeMethod(m_probe.get(), "closeAlert");
        QVERIFY(*done);
    }

    void alertEndsWithTheEngine()
    {
        const auto done = std::make_shared<bool>(false);
        auto help = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("Why"));
            *done = true;
        }(done);
        QVERIFY(!*done);
        m_probe.reset();
        m_engine.reset();  // the singleton goes, and with it the presenter
        QVERIFY(*done);
        QVERIFY(!Safari::hasAlertPresenter());
    }
};

QTEST_GUILESS_MAIN(TestSessionQml)
#include "tst_sessionqml.moc"
