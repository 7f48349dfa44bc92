/*
 * Checks how a skin id gets from a QML item into a web page as a call of window.lvShow, and what
 * that page can reach. The first tests need no page: they drive a coordinator against a fake view
 * that records scripts, and check string escaping and path lookup. The later ones load the real
 * page with a script that logs the calls. firstCallCarriesLastId builds that view and hands it to
 * m_view; the slots after it share it, so the order of the slots matters. evaluate turns the
 * page's asynchronous answers into results the tests can wait for.
 */
#include "app/liveskin/liveskincoordinator.h"
#include "app/liveskin/liveskinweb.h"
#include "app/skins/skin.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWebEngineProfile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebEngineScript>
#include <QtTest>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

namespace {

// Records the scripts a coordinator runs, as a web view would receive them.
class FakeView : public QObject
{
    Q_OBJECT
public:
    QStringList scripts;
    // The coordinator cannot know this local type, so it has to find the method by name through
    // the meta-object, which Q_INVOKABLE makes possible.
    Q_INVOKABLE void runJavaScript(const QString &script) { scripts.append(script); }
};

// Logs every call of window.lvShow in the page (installed before the page's own script runs),
// so a test sees exactly which calls reached the page.
const char callLog[] = R"(
(() => {
  let shown;
  window.lvCalls = [];
  Object.defineProperty(window, "lvShow", {
    configurable: true,
    get() { return shown && ((id) => { window.lvCalls.push(id); return shown(id); }); },
    set(f) { shown = f; }
  });
})();
)";

// evaluate() stores the result first and raises answers afterwards, so whoever sees the counter
// grow finds the matching result in place. The item starts with the id "night-sky", which
// firstCallCarriesLastId replaces before the page is ready.
const char harness[] = R"(
import QtQuick
import Lumavesper.LiveSkin
Item {
    id: root
    width: 320; height: 200
    property alias web: web
    property var result
    property int answers: 0
    function evaluate(script) { web.webView.runJavaScript(script, r => { root.result = r; root.answers++ }) }
    LiveSkinWeb { id: web; anchors.fill: parent; skinId: "night-sky" }
}
)";

} // namespace

class TestLiveSkin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void handshake();
    void nothingAfterViewGone();
    void script_data();
    void script();
    void resolve_data();
    void resolve();
    void firstCallCarriesLastId();
    void pageReceivesId_data();
    void pageReceivesId();
    void confinedToResources();
    void webRtcReachesNothing();
    void accessibleAndTransparent();
    void shots();

private:
    // Returns null, with the QML errors logged, when the harness cannot be created.
    std::unique_ptr<QQuickView> makeView();
    // Returns false when no answer comes within 10 seconds; *result is then left as it was.
    bool evaluate(QQuickView &view, const QString &script, QVariant *result);
    // Null until firstCallCarriesLastId has passed. Each later slot checks it first, so running
    // one of them alone fails at that check.
    std::unique_ptr<QQuickView> m_view;
};

// Runs before any view exists: a script added to the profile takes effect in pages loaded
// afterwards, so the log has to be in place before the first page.
void TestLiveSkin::initTestCase()
{
    // The script collection is reached as a plain QObject property and filled by method name, so
    // its C++ type is not needed here.
    QObject *scripts = qvariant_cast<QObject *>(LiveSkinWeb::profile()->property("userScripts"));
    QVERIFY(scripts);
    QWebEngineScript log;
    log.setName(QStringLiteral("call log"));
    // The getter gives undefined until the page assigns its function, so the "window.lvShow &&"
    // guard in the coordinator's script still sees a missing function as missing. Afterwards each
    // read gives a wrapper that records the id and then calls the page's function.
    log.setSourceCode(QString::fromLatin1(callLog));
    // Any later point could come after the page has set window.lvShow, and the property has to be
    // defined before that.
    log.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world is the one the page's own scripts run in. In an isolated world the property
    // would be defined on a window object the page never sees.
    log.setWorldId(QWebEngineScript::MainWorld);
    QVERIFY(QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, log)));
    QVERIFY(!LiveSkinWeb::pageUrl().isEmpty());
}

std::unique_ptr<QQuickView> TestLiveSkin::makeView()
{
    auto view = std::make_unique<QQuickView>();
    // Lets the engine find the Lumavesper.LiveSkin module that the harness imports.
    view->engine()->addImportPath(QStringLiteral(LUMAVESPER_QML_DIR));
    view->setColor(Qt::black);
    QQmlComponent component(view->engine());
    // The text comes from memory; the URL only serves as its base address and as the file name in
    // error messages.
    component.setData(harness, QUrl(QStringLiteral("qrc:/harness.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning() << component.errors();
        return nullptr;
    }
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The component is local and ends with this function, so the view is given none. The item
    // becomes rootObject(), where evaluate and the tests look for it.
    view->setContent(QUrl(), nullptr, root);
    view->resize(320, 200);
    view->show();
    return view;
}

bool TestLiveSkin::evaluate(QQuickView &view, const QString &script, QVariant *result)
{
    QObject *root = view.rootObject();
    // Two scripts may give equal results, so a new answer is recognised by the counter and not by
    // the value: with 4 answers before the call, the wait ends at 5.
    const int before = root->property("answers").toInt();
    // Parameters of QML functions are of type QVariant, so the string has to be passed as one for
    // the call to match.
    QMetaObject::invokeMethod(root, "evaluate", Q_ARG(QVariant, script));
    // qWaitFor keeps the event loop running; without it the page's answer could not be delivered.
    if (!QTest::qWaitFor([&] { return root->property("answers").toInt() > before; }, 10000))
        return false;
    *result = root->property("result");
    return true;
}

// While the page loads only the last id is kept; loading done, exactly one call with it; from
// then on every request is sent, an unchanged id too.
void TestLiveSkin::handshake()
{
    LiveSkinCoordinator coordinator;
    FakeView view;
    coordinator.setView(&view);
    coordinator.show("a");
    coordinator.show("b");
    QVERIFY(view.scripts.isEmpty());
    QCOMPARE(coordinator.want(), "b");
    // Stands in for the web view's report that loading is done.
    coordinator.navigationFinished();
    QVERIFY(coordinator.ready());
    QCOMPARE(view.scripts, QStringList{"window.lvShow && window.lvShow(\"b\")"});
    coordinator.show("b");
    coordinator.show("c");
    // One call from the end of loading, one for the repeated "b" and one for "c".
    QCOMPARE(view.scripts.size(), 3);
    QCOMPARE(view.scripts[1], view.scripts[0]);
    QCOMPARE(view.scripts[2], "window.lvShow && window.lvShow(\"c\")");
    // A later navigation shows the wanted id again.
    coordinator.navigationFinished();
    QCOMPARE(view.scripts.size(), 4);
    QCOMPARE(view.scripts[3], view.scripts[2]);
}

void TestLiveSkin::nothingAfterViewGone()
{
    LiveSkinCoordinator coordinator;
    auto view = std::make_unique<FakeView>();
    coordinator.setView(view.get());
    // No id has been set yet, but the end of loading still sends one script.
    coordinator.navigationFinished();
    QCOMPARE(view->scripts.size(), 1);
    // The view goes without the coordinator being told. Its pointer must turn null by itself, or
    // the next show() would use a deleted object.
    view.reset();
    QCOMPARE(coordinator.view(), nullptr);
    coordinator.show("after");
    // The id is kept although nothing could be sent, so a view set later can still get it.
    QCOMPARE(coordinator.want(), "after");
}

void TestLiveSkin::script_data()
{
    QTest::addColumn<QString>("id");
    // The expected JavaScript source, its surrounding quotes included.
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "night-sky"
                           << R"("night-sky")";
    QTest::newRow("quote") << R"(a"b)"
                           << R"("a\"b")";
    QTest::newRow("backslash") << R"(a\b)"
                               << R"("a\\b")";
    QTest::newRow("tab, line feed, return") << "a\tb\nc\rd"
                                            << R"("a\tb\nc\rd")";
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                         << R"("a\0b")";
    // Written as \0 followed by 7, the text would read as the octal escape \07, a single
    // character. With \x00 exactly two hex digits belong to the escape and the 7 stays a character
    // of its own.
    QTest::newRow("NUL before a digit") << QString("a") + QChar(0) + "7"
                                        << R"("a\x007")";
    QTest::newRow("other control")
        << QString("a") + QChar(0x1b) + QChar(0x7f) + QChar(0x85) << R"("a\u001b\u007f\u0085")";
    // Older JavaScript treats these two as line ends, which may not stand unescaped inside a
    // string literal.
    QTest::newRow("line and paragraph separators")
        << QString(QChar(0x2028)) + QChar(0x2029) << R"("\u2028\u2029")";
    // Stays as it is: the script is handed to the page to run and is not written into HTML, where
    // this tag would end it.
    QTest::newRow("script end tag") << "</script>"
                                    << R"("</script>")";
}

void TestLiveSkin::script()
{
    QFETCH(QString, id);
    QFETCH(QString, literal);
    QCOMPARE(LiveSkinCoordinator::stringLiteral(id), literal);
    QCOMPARE(LiveSkinCoordinator::script(id), "window.lvShow && window.lvShow(" + literal + ")");
}

void TestLiveSkin::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file"); // relative to the root; empty: refused
    QTest::newRow("page") << "/app-preview.html"
                          << "app-preview.html";
    QTest::newRow("poster") << "/posters/a.jpg"
                            << "posters/a.jpg";
    QTest::newRow("doubled slashes") << "//posters//a.jpg"
                                     << "posters/a.jpg";
    QTest::newRow("missing") << "/nothing.html"
                             << "";
    // The folder exists, so this row shows that only files are given out.
    QTest::newRow("folder") << "/posters"
                            << "";
    QTest::newRow("root") << "/"
                          << "";
    // resolve() creates secret.txt right beside the root, so the file is there and the refusal
    // comes from its place, not from its absence.
    QTest::newRow("parent") << "/../secret.txt"
                            << "";
    QTest::newRow("parent inside") << "/posters/../../secret.txt"
                                   << "";
    // The link lies inside the root but its target does not; the target decides.
    QTest::newRow("link out") << "/out.txt"
                              << "";
    // A link whose target stays inside is allowed, and the answer is the target's path, not the
    // link's.
    QTest::newRow("link in") << "/in.jpg"
                             << "posters/a.jpg";
    // C file functions stop at a NUL, so this name could otherwise be taken for app-preview.html.
    QTest::newRow("NUL") << QString("/app-preview.html") + QChar(0) << "";
}

void TestLiveSkin::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, file);
    QTemporaryDir dir;
    // The root is a subfolder so that the temporary folder has room for a file outside it.
    const QString root = dir.path() + "/Resources";
    QVERIFY(QDir().mkpath(root + "/posters"));
    for (const QString &name :
         {root + "/app-preview.html", root + "/posters/a.jpg", dir.path() + "/secret.txt"}) {
        // Opening for writing creates the file; it stays empty, since only paths are compared.
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.path() + "/secret.txt", root + "/out.txt"));
    QVERIFY(QFile::link(root + "/posters/a.jpg", root + "/in.jpg"));
    // Canonical, because the temporary folder may itself be reached through a link. A refusal is
    // an empty string.
    const QString expected =
        file.isEmpty() ? QString() : QFileInfo(root + "/" + file).canonicalFilePath();
    QCOMPARE(LiveSkinWeb::resolve(root, path), expected);
}

// Ids set while the page loads: nothing reaches the page before it is ready, then exactly one
// call with the last id.
void TestLiveSkin::firstCallCarriesLastId()
{
    auto view = makeView();
    QVERIFY(view);
    QObject *web = view->rootObject()->property("web").value<QObject *>();
    auto *webView = web->property("webView").value<QQuickItem *>();
    // Hidden while loading, so a half-loaded page is not seen.
    QVERIFY(!webView->isVisible());
    // No event loop has run since the view was made, so both ids arrive before the page can be
    // ready. With the harness's "night-sky", three ids have been wanted by now.
    web->setProperty("skinId", "ember-glow");
    web->setProperty("skinId", "deep-sea");
    QTRY_VERIFY_WITH_TIMEOUT(web->property("ready").toBool(), 30000);
    QVERIFY(webView->isVisible());
    QVariant calls;
    QVERIFY(evaluate(*view, "JSON.stringify(window.lvCalls)", &calls));
    // The full list is compared: "night-sky" or "ember-glow" in it would mean that an early id had
    // been sent too.
    QCOMPARE(calls.toString(), R"(["deep-sea"])");
    QVariant shown;
    // The page's own mark on its root element. It shows that the page's function ran and took the
    // id, while the log only shows that it was called.
    QVERIFY(evaluate(*view, "document.documentElement.dataset.skin", &shown));
    QCOMPARE(shown.toString(), "deep-sea");
    // Handed over last, so a failure above leaves m_view null.
    m_view = std::move(view);
}

void TestLiveSkin::pageReceivesId_data()
{
    QTest::addColumn<QString>("id");
    // Equal to the id that firstCallCarriesLastId left in the page, so this row has to stay first
    // to test a repeated id.
    QTest::newRow("same again") << "deep-sea";
    QTest::newRow("quotes") << R"(say "hi" 'there')";
    QTest::newRow("backslashes") << R"(C:\skins\\new\")";
    QTest::newRow("line breaks") << "one\ntwo\r\nthree\tfour";
    QTest::newRow("script end tag") << R"(</script><script>window.lvShow = null</script>)";
    // The "1" after the NUL puts the digit case from script_data before a real JavaScript engine.
    QTest::newRow("NUL, controls, separators") << QString("a") + QChar(0) + "1" + QChar(0x1)
            + QChar(0x2028) + "b" + QChar(0x2029) + QChar(0x7f);
    // Unescaped, this text would close the call and then set window.lvShow to null.
    QTest::newRow("breaking out") << R"(") ; window.lvShow = null; (")";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Ночь 🌙");
}

// After loading, each update sends one call, an unchanged id too, and the page receives
// exactly the id.
void TestLiveSkin::pageReceivesId()
{
    QFETCH(QString, id);
    QVERIFY(m_view);
    QObject *web = m_view->rootObject()->property("web").value<QObject *>();
    auto *coordinator = web->findChild<LiveSkinCoordinator *>();
    QVERIFY(coordinator);
    QVariant before;
    QVERIFY(evaluate(*m_view, "window.lvCalls.length", &before));
    // Goes to the coordinator directly and not through skinId, so the "same again" row does not
    // depend on a property change being signalled.
    coordinator->show(id);
    QVariant calls;
    QVERIFY(QTest::qWaitFor(
        [&] {
        // The script runs in the page some time after show() returns, so the log is asked again
        // until it grows. The comparison after the wait then demands a growth of exactly one.
        return evaluate(*m_view, "window.lvCalls.length", &calls) && calls.toInt() > before.toInt();
        },
        10000));
    QCOMPARE(calls.toInt(), before.toInt() + 1);
    QVariant received;
    QVERIFY(evaluate(*m_view, "window.lvCalls[window.lvCalls.length - 1]", &received));
    QCOMPARE(received.toString(), id);
    QVERIFY(evaluate(*m_view, "document.documentElement.dataset.skin", &received));
    QCOMPARE(received.toString(), id);
}

// The page may read its own folder and nothing else: no other file, no network (a loopback
// server sees no connection whatever the page tries).
void TestLiveSkin::confinedToResources()
{
    QVERIFY(m_view);
    // Nothing accepts connections here, so whatever reaches the port stays queued as pending and
    // can be seen at the end.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // Each note() writes its key when its promise settles, as "read" with a number or as
    // "blocked". The WebSocket and the frame have no note, so only the silent server judges them.
    // The final expression is the value evaluate returns.
    QString probe = QStringLiteral(R"(
        window.probe = {};
        const note = (key, p) => p.then(n => { window.probe[key] = "read " + n; }, () => { window.probe[key] = "blocked"; });
        const xhr = url => new Promise((resolve, reject) => {
            const r = new XMLHttpRequest();
            r.open("GET", url);
            r.onload = () => r.status === 200 ? resolve(r.responseText.length) : reject();
            r.onerror = reject;
            r.send();
        });
        const image = url => new Promise((resolve, reject) => {
            const i = new Image();
            i.onload = () => resolve(i.naturalWidth);
            i.onerror = reject;
            i.src = url;
        });
        note("own", xhr("catalog.json"));
        note("poster", image("posters/night-sky.jpg"));
        note("http", fetch("ORIGIN/fetch").then(r => r.status));
        note("file", xhr("file:///etc/hostname"));
        note("escape", xhr("%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/hostname"));
        note("image", image("ORIGIN/image"));
        try { new WebSocket("ws://127.0.0.1:PORT/socket"); } catch (e) {}
        const frame = document.createElement("iframe");
        frame.src = "ORIGIN/frame";
        document.body.appendChild(frame);
        "started";
    )");
    probe.replace(QLatin1String("ORIGIN"), origin)
        .replace(QLatin1String("PORT"), QString::number(server.serverPort()));
    QVariant result;
    QVERIFY(evaluate(*m_view, probe, &result));
    QCOMPARE(result.toString(), "started");
    QVariant probeResult;
    QVERIFY(QTest::qWaitFor(
        [&] {
        // Six is the number of note() calls; one that is still open has no key yet. A new note()
        // in the probe needs this number raised, or the check could end too early.
        return evaluate(*m_view, "JSON.stringify(window.probe)", &probeResult)
            && QJsonDocument::fromJson(probeResult.toString().toUtf8()).object().size() == 6;
        },
        10000));
    const QJsonObject probes = QJsonDocument::fromJson(probeResult.toString().toUtf8()).object();
    QVERIFY2(probes.value("own").toString().startsWith("read "),
             qPrintable(probeResult.toString()));
    // An empty answer would also count as read, so the page's own file must have some length.
    QVERIFY2(probes.value("own").toString() != "read 0", qPrintable(probeResult.toString()));
    // The number is the image's natural width, which shows that it was decoded. A poster of
    // another width needs a new value here.
    QCOMPARE(probes.value("poster").toString(), "read 640");
    QCOMPARE(probes.value("http").toString(), "blocked");
    QCOMPARE(probes.value("file").toString(), "blocked");
    QCOMPARE(probes.value("escape").toString(), "blocked");
    QCOMPARE(probes.value("image").toString(), "blocked");
    // A navigation away is stopped too.
    QVERIFY(evaluate(*m_view, QStringLiteral("location.href = '%1/away'; 'sent'").arg(origin),
                     &result));
    QVERIFY(evaluate(*m_view, "document.documentElement.dataset.skin", &result));
    // Leaves the navigation time to reach the server before its queue is looked at.
    QTest::qWait(500);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!server.waitForNewConnection(200));
    // Later tests use the same page, so the probe's frame is taken out.
    QVERIFY(evaluate(*m_view, "document.querySelector('iframe').remove(); 'removed'", &result));
}

// WebRTC's sockets do not pass through the request filter, so the page must have no WebRTC at
// all: STUN and TURN (over UDP and TCP) to loopback listeners get nothing, also from frames the
// page makes itself; nor do WebTransport (its own QUIC connection) and a preconnect hint.
void TestLiveSkin::webRtcReachesNothing()
{
    QVERIFY(m_view);
    // UDP catches STUN, TURN over UDP and the QUIC attempt; the TCP server catches TURN over TCP
    // and the preconnect.
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    // The outer braces are needed: the previous probe left a top-level constant named frame in
    // this page, and declaring it again at that level would be a syntax error. Each attempt ends
    // as "absent", "refused" or "gathered"; "made" is the state in between, and a timer ends it
    // after 3 seconds. The parsed frame is found as the last entry of window because it was added
    // last.
    QString probe = QStringLiteral(R"(
        {
        window.rtc = {};
        const servers = { iceServers: [
            { urls: "stun:127.0.0.1:@UDP@" },
            { urls: "turn:127.0.0.1:@UDP@?transport=udp", username: "u", credential: "c" },
            { urls: "turn:127.0.0.1:@TCP@?transport=tcp", username: "u", credential: "c" } ] };
        const attempt = (key, scope) => {
            const Peer = scope.RTCPeerConnection || scope.webkitRTCPeerConnection;
            if (typeof Peer !== "function") { window.rtc[key] = "absent"; return; }
            try {
                const peer = new Peer(servers);
                peer.createDataChannel("probe");
                peer.onicegatheringstatechange = () => {
                    if (peer.iceGatheringState === "complete") window.rtc[key] = "gathered";
                };
                peer.createOffer().then(offer => peer.setLocalDescription(offer));
                window.rtc[key] = "made";
                setTimeout(() => { window.rtc[key] = "gathered"; }, 3000);
            } catch (e) { window.rtc[key] = "refused"; }
        };
        attempt("page", window);
        const frame = document.createElement("iframe");
        document.body.appendChild(frame);
        attempt("frame", frame.contentWindow);
        const holder = document.createElement("div");
        document.body.appendChild(holder);
        holder.innerHTML = "<div><iframe></iframe></div>";
        attempt("parsed frame", window[window.length - 1]);
        const inner = frame.contentWindow.document.createElement("iframe");
        frame.contentWindow.document.body.appendChild(inner);
        attempt("frame in a frame", inner.contentWindow);
        // Other ways out that no request goes through: WebTransport (QUIC) and a preconnect.
        try { window.rtc.transport = typeof WebTransport === "function" ? "made" : "absent";
              new WebTransport("https://127.0.0.1:@UDP@/probe").closed.catch(() => {}); } catch (e) {}
        window.rtc.transport = window.rtc.transport === "made" ? "tried" : window.rtc.transport;
        const hint = document.createElement("link");
        hint.rel = "preconnect";
        hint.href = "http://127.0.0.1:@TCP@/";
        document.head.appendChild(hint);
        window.rtcDone = () => { frame.remove(); holder.remove(); hint.remove(); };
        "started";
        }
    )");
    probe.replace(QLatin1String("@UDP@"), QString::number(udp.localPort()))
        .replace(QLatin1String("@TCP@"), QString::number(tcp.serverPort()));
    QVariant result;
    QVERIFY(evaluate(*m_view, probe, &result));
    QCOMPARE(result.toString(), "started");
    QVariant state;

    QVERIFY(QTest::qWaitFor(
        [&] {
        if (!evaluate(*m_view, "JSON.stringify(window.rtc)", &state))
            return false;
        const QJsonObject rtc = QJsonDocument::fromJson(state.toString().toUtf8()).object();
        // Five keys: the page, three kinds of frame and the transport. The transport is stored as
        // "tried" and not "made", so it does not hold up this wait.
        return rtc.size() == 5 && std::none_of(rtc.begin(), rtc.end(), [](const QJsonValue &v) {
                   return v.toString() == "made";
               });
        },
        20000));
    // Logged because the end states are not compared; whether anything arrived at the sockets
    // decides the test.
    qInfo("WebRTC in the page: %s", qPrintable(state.toString()));
    // Anything sent would have arrived by now; the sockets stay silent.
    QTest::qWait(500);
    QVERIFY2(!udp.hasPendingDatagrams(), qPrintable(state.toString()));
    // The first check sees connections already queued, the second gives late ones another 200 ms.
    QVERIFY2(!tcp.hasPendingConnections() && !tcp.waitForNewConnection(200),
             qPrintable(state.toString()));
    // Runs the cleanup the probe left behind, which removes its frames and the hint from the
    // shared page.
    QVERIFY(evaluate(*m_view, "window.rtcDone(); 'removed'", &result));
}

void TestLiveSkin::accessibleAndTransparent()
{
    QVERIFY(m_view);
    QObject *web = m_view->rootObject()->property("web").value<QObject *>();
    // Asks for the interface an assistive tool would get, so the name is checked as such a tool
    // reads it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(web);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), "Live preview");
    auto *webView = web->property("webView").value<QQuickItem *>();
    // Alpha 0 lets whatever lies behind the item show through where the page paints nothing.
    QCOMPARE(webView->property("backgroundColor").value<QColor>().alpha(), 0);
}

// With LUMAVESPER_SHOTS_DIR set, saves every catalog skin as the page draws it, to look at.
void TestLiveSkin::shots()
{
    const QString dir = qEnvironmentVariable("LUMAVESPER_SHOTS_DIR");
    // Skipped before m_view is looked at, so an ordinary run reports a skip here whatever became
    // of the earlier tests.
    if (dir.isEmpty())
        QSKIP("LUMAVESPER_SHOTS_DIR not set");
    QVERIFY(m_view);
    // The shared view is still 320 by 200 from makeView; the pictures are taken larger.
    m_view->resize(640, 400);
    auto *coordinator = m_view->rootObject()
                            ->property("web")
                            .value<QObject *>()
                            ->findChild<LiveSkinCoordinator *>();
    for (const Skin &skin : Skin::catalog()) {
        coordinator->show(skin.id);
        // A fixed wait that gives the page time to draw the new skin before the window is grabbed.
        QTest::qWait(1200);
        // The folder is not created here; if it is missing, save() returns false and the test
        // fails.
        QVERIFY(m_view->grabWindow().save(dir + "/live-" + skin.id + ".png"));
    }
}

int main(int argc, char *argv[])
{
    // As the app starts: GL context sharing set up front, Qt WebEngine itself left to this
    // library, which registers its scheme as it is loaded.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Has to come before the first QQuickWindow is made, as the choice cannot be changed
    // afterwards.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // Declared after the application and so destroyed before it: m_view and its web page go while
    // the application still exists.
    TestLiveSkin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_liveskin.moc"
