/*
 * Loads a small QML object, the probe, into a fresh engine before each test and looks at the
 * session and the Safari singleton through it. The service origin and the in-memory keychain are
 * set once for the whole run, while the stored record, engine, session and probe are made anew
 * each time. Member checks ask the probe for the JavaScript typeof a name, so an absent member
 * comes back as "undefined" instead of an error. The alert tests start a coroutine that waits in
 * showEnableHelp and end the wait in two ways: QML closes the alert, or the engine is destroyed.
 */
#include "app/service/api.h"
#include "app/session/browserinfo.h"
#include "app/session/safari.h"
#include "app/session/session.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/support/settle.h"
#include "tests/support/localservice.h"
#include "tests/session/sessionwait.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

#include <memory>
#include <QCoro/QCoroTask>

// The module's plugin is linked statically, and without this reference the import of
// Lumavesper.Session in the probe would not resolve.
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)

namespace {

// presentAlerts runs when the component completes, so a created probe is already listening. An
// alert raised from C++ is kept in the alert property as a list of title and body.
const QByteArray kProbe = R"(
import QtQml
import Lumavesper.Session

QtObject {
    required property Session session
    property var alert: null

    function sessionMember(name) { return typeof session[name] }
    function safariMember(name) { return typeof Safari[name] }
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
    // Shared with SharedState, so a test can change the stored record directly and then have the
    // session reload it.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Session> m_session;
    // Refers to the session and belongs to the engine's world, so it has to go before both.
    std::unique_ptr<QObject> m_probe;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("PATH", "/nonexistent"); // nothing can be launched
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->isRunning());
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        SharedState::setKeychain(m_keychain);
    }

    void init()
    {
        // The keychain outlives each test; the account stored by surface() would otherwise sign in
        // the next test's session.
        m_keychain->clear();
        m_engine = std::make_unique<QQmlEngine>();
        m_session = std::make_unique<Session>();
        LVTest::wait(m_session->loaded());
        QQmlComponent component(m_engine.get());
        component.setData(kProbe, QUrl(QStringLiteral("qrc:/probe.qml")));
        // Data given as a string compiles at once, so a failed import or a syntax error shows
        // here, with its message.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The probe declares session as required, so it must be given at creation; setting it
        // afterwards would be too late.
        m_probe.reset(component.createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(m_session.get())}}));
        QVERIFY(m_probe);
    }

    void cleanup()
    {
        // QML objects go first, then their engine, and the session last, because QML still points
        // to it until then.
        m_probe.reset();
        m_engine.reset();
        m_session.reset();
    }

    void cleanupTestCase() { SharedState::setKeychain(nullptr); }

    void constants()
    {
        QQmlComponent component(m_engine.get());
        // Reading through typed QML properties checks that each constant reaches QML as a string,
        // not just that the C++ function returns it.
        component.setData("import QtQml\nimport Lumavesper.Session\nQtObject {"
                          " property string chart: Safari.chartPageURL;"
                          " property string media: Safari.mediaPageURL;"
                          " property string id: Safari.extensionIdentifier }",
                          QUrl(QStringLiteral("qrc:/constants.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("chart").toString(), Safari::chartPageURL());
        QCOMPARE(object->property("media").toString(),
                 m_service->origin() + QStringLiteral("/safari?action=media"));
        QCOMPARE(object->property("id").toString(), QStringLiteral("com.lumavesper.app.Extension"));
    }

    // What the screens use is there; what none uses is not, and nothing QML reads carries the
    // token.
    void surface_data()
    {
        // Each row names an object, a member and the typeof result expected. The row "no account",
        // for example, evaluates typeof session["account"] and expects "undefined".
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("signedIn") << "session"
                                  << "signedIn"
                                  << "boolean";
        QTest::newRow("email") << "session"
                               << "email"
                               << "string";
        QTest::newRow("storeLocked") << "session"
                                     << "storeLocked"
                                     << "boolean";
        QTest::newRow("unlockingStore") << "session"
                                        << "unlockingStore"
                                        << "boolean";
        QTest::newRow("unlockStore") << "session"
                                     << "unlockStore"
                                     << "function";
        // The session rows from here on name things C++ code may use, such as account(), which
        // must stay out of reach of QML.
        QTest::newRow("no account") << "session"
                                    << "account"
                                    << "undefined";
        QTest::newRow("no chartSource") << "session"
                                        << "chartSource"
                                        << "undefined";
        QTest::newRow("no pendingPick") << "session"
                                        << "pendingPick"
                                        << "undefined";
        QTest::newRow("no signInTask") << "session"
                                       << "signInTask"
                                       << "undefined";
        QTest::newRow("no deleteAccountTask") << "session"
                                              << "deleteAccountTask"
                                              << "undefined";
        QTest::newRow("no refreshAccountTask") << "session"
                                               << "refreshAccountTask"
                                               << "undefined";
        QTest::newRow("openInSafari") << "Safari"
                                      << "openInSafari"
                                      << "function";
        QTest::newRow("no querySafariExtensionEnabled") << "Safari"
                                                        << "querySafariExtensionEnabled"
                                                        << "undefined";
    }

    void surface()
    {
        QFETCH(QString, object);
        QFETCH(QString, name);
        QFETCH(QString, type);
        // Signed in with a token that is easy to search for, so the property check below would
        // find it if it leaked.
        m_keychain->setItem({SharedState::baseQuery(),
                             R"({"account":{"token":"qml-token","email":"q@example.com"}})"});
        // The session from init() loaded an empty keychain, so it has to read again to see this
        // account.
        QCoro::waitFor(m_session->reload());
        QVERIFY(m_session->signedIn());
        QVariant answer;
        // Functions written in QML without types take and return QVariant, so both the name and
        // the answer are passed that way.
        QVERIFY(QMetaObject::invokeMethod(m_probe.get(),
                                          object == u"session" ? "sessionMember" : "safariMember",
                                          Q_RETURN_ARG(QVariant, answer), Q_ARG(QVariant, name)));
        QCOMPARE(answer.toString(), type);
        // The property count includes inherited ones such as objectName, so the search covers the
        // whole property surface and names the property that fails.
        const QMetaObject *meta = m_session->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            QVERIFY2(!meta->property(i).read(m_session.get()).toString().contains(u"qml-token"),
                     meta->property(i).name());
    }

    void alertThroughQml()
    {
        const auto done = std::make_shared<bool>(false);
        // The flag is a parameter, not a capture: the lambda object is gone after this statement,
        // while parameters are copied into the coroutine's frame and survive its suspension.
        auto help = [](std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await Safari::showEnableHelp(QStringLiteral("Why"));
            *done = true;
        }(done);
        // The task runs at once up to its first suspension, so the alert has already reached the
        // probe without an event loop.
        const QVariantList alert = m_probe->property("alert").toList();
        QCOMPARE(alert.size(), 2);
        const BrowserInfo words;
        QCOMPARE(alert[0].toString(), words.enableHelpTitle());
        QCOMPARE(alert[1].toString(), words.enableHelpBody(QStringLiteral("Why")));
        QVERIFY(!*done);
        // Closing the alert resumes the waiting coroutine before this call returns, so the flag
        // can be checked straight away.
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
        // cleanup() later resets these same pointers again, which does nothing once they are
        // empty.
        m_probe.reset();
        m_engine.reset(); // the singleton goes, and with it the presenter
        // Losing the presenter must end the wait; otherwise a caller would stay suspended on an
        // alert nobody can close.
        QVERIFY(*done);
        QVERIFY(!Safari::hasAlertPresenter());
    }
};

// The probe is a plain QtObject without a window, so a core application is enough and no display
// is needed.
QTEST_GUILESS_MAIN(TestSessionQml)
#include "tst_sessionqml.moc"
