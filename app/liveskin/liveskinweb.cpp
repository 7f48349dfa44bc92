#include "app/liveskin/liveskinweb.h"

#include "app/skins/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ResourcesHandler : public QWebEngineUrlSchemeHandler
{
public:
    ResourcesHandler(QString root, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_root(std::move(root))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString file = url.host() == QLatin1String(LiveSkinWeb::host)
            ? LiveSkinWeb::resolve(m_root, url.path(QUrl::FullyDecoded))
            : QString();
        auto *device = file.isEmpty() ? nullptr : new QFile(file, job);
        if (!device || !device->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(m_mime.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8(),
                   device);
    }

private:
    const QString m_root;
    QMimeDatabase m_mime;
};

class OnlyResources : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme() != QLatin1String(LiveSkinWeb::scheme))
            info.block(true);
    }
};

// WebRTC opens its own sockets (STUN, TURN, peers), and WebTransport its own QUIC connection,
// which no request filter sees: the page gets none of them. The constructors are gone from every
// frame before any script of the page runs. A frame the page makes runs no script of ours until
// later, so every frame put into a document is cleared the moment it is inserted (mutation events
// fire within the insertion), with the DOM functions taken before the page could replace them.
const char noWebRtc[] = R"((() => {
  const names = ["RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel", "RTCIceTransport",
                 "RTCDtlsTransport", "RTCSctpTransport", "RTCRtpSender", "RTCRtpReceiver",
                 "RTCRtpTransceiver", "RTCCertificate", "WebTransport"];
  const listen = EventTarget.prototype.addEventListener;
  const select = Element.prototype.querySelectorAll;
  const windowOf = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement]
    .map(type => Object.getOwnPropertyDescriptor(type.prototype, "contentWindow").get);
  const clear = scope => {
    try {
      for (const name of names) {
        try { delete scope[name]; } catch (e) {}
      }
      listen.call(scope.document, "DOMNodeInserted", inserted, true);
    } catch (e) {}
  };
  const inserted = event => {
    const node = event.target;
    if (!node || node.nodeType !== 1)
      return;
    for (const element of [node, ...select.call(node, "iframe, frame, object")]) {
      for (const get of windowOf) {
        try {
          const scope = get.call(element);
          if (scope)
            clear(scope);
        } catch (e) {}
      }
    }
  };
  clear(window);
})();)";

void insertUserScript(QQuickWebEngineProfile *profile, const QWebEngineScript &script)
{
    // The profile's script collection has no public C++ header; its insert() is invokable.
    QObject *scripts = qvariant_cast<QObject *>(profile->property("userScripts"));
    if (scripts)
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
}

// Should a page still reach a peer connection, it may use no UDP (no STUN, no UDP TURN, no
// host candidates) unless through a proxy, and the preview has none. The engine reads its flags
// once, as it starts; this library is loaded before that.
void confineWebRtc()
{
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray added = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    if (!flags.contains(added))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? added : flags + ' ' + added);
}

} // namespace

namespace LiveSkinWeb {

Q_CONSTRUCTOR_FUNCTION(confineWebRtc)

void registerUrlScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme entry(scheme);
        entry.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure so the page is a secure context; CORS-enabled so it may fetch its own files.
        entry.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(entry);
        return true;
    }();
    Q_UNUSED(registered);
}

void allowRootWithoutSandbox()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {

bool helperInstalled()
{
    // Where Qt WebEngine looks for it: the variable, else Qt's folder of helper programs.
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)
            + QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(helper).isExecutable();
}

// Chromium's sandbox on Linux needs a user namespace of its own; some systems (an AppArmor
// rule on newer Ubuntu, a sysctl elsewhere) forbid unprivileged ones. A child tries it.
bool userNamespacesWork()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool webViewCanStart()
{
    static const bool can = helperInstalled()
        && (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || userNamespacesWork());
    return can;
}

// The scheme has to be known before the first web view exists. This library is loaded before
// that (the app loads it with the first screen that imports the live preview, tests link it),
// so it registers the scheme as it is loaded, before any code of it runs.
Q_CONSTRUCTOR_FUNCTION(registerUrlScheme)
Q_CONSTRUCTOR_FUNCTION(allowRootWithoutSandbox)

QQuickWebEngineProfile *profile()
{
    static QPointer<QQuickWebEngineProfile> shared;
    if (!shared) {
        shared = new QQuickWebEngineProfile(QCoreApplication::instance());
        shared->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
        shared->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
        shared->setSpellCheckEnabled(false);
        shared->installUrlSchemeHandler(
            scheme, new ResourcesHandler(extensionResourcesURL().toLocalFile(), shared));
        shared->setUrlRequestInterceptor(new OnlyResources(shared));
        QWebEngineScript script;
        script.setName(QStringLiteral("no WebRTC"));
        script.setSourceCode(QString::fromLatin1(noWebRtc));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(true);
        insertUserScript(shared, script);
    }
    return shared;
}

QUrl pageUrl()
{
    const QUrl page = previewPageURL();
    if (page.isEmpty() || !QFileInfo(page.toLocalFile()).isFile())
        return {};
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    url.setHost(QLatin1String(host));
    url.setPath(QStringLiteral("/app-preview.html"));
    return url;
}

QString resolve(const QString &root, const QString &path)
{
    if (root.isEmpty() || path.contains(QChar(0)))
        return {};
    const QString base = QFileInfo(root).canonicalFilePath();
    if (base.isEmpty())
        return {};
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.contains(QLatin1String("..")))
        return {};
    const QFileInfo file(base + QLatin1Char('/') + segments.join(QLatin1Char('/')));
    QString target = file.canonicalFilePath();
    if (target.isEmpty() || !target.startsWith(base + QLatin1Char('/'))
        || !QFileInfo(target).isFile())
        return {};
    return target;
}

} // namespace LiveSkinWeb
