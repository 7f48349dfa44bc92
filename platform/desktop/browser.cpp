/*
 * Turns a browser setting, or the desktop's default for https, into a Browser value and starts it,
 * or hands a URL to its default handler. A Browser that carries an app is launched through GIO,
 * one without through QProcess. Both ways ask activationFor() for fresh ids, pass them to the
 * child and return an empty string or a reason to show. The activation source is one process-wide
 * function, so it has to be set before the first launch that needs it. The small GObject subclass
 * is there because GIO asks the launch context for a startup id through a virtual method.
 */
#include "platform/desktop/browser.h"
#include "platform/desktop/activation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <utility>
#include <unistd.h>

// A launch context that gives GIO this launch's startup id (X11) or activation token (Wayland)
// when it asks for one: GIO puts it in the platform data of a D-Bus activated program, which
// gets no environment from us, and in DESKTOP_STARTUP_ID of a spawned program whose entry has
// StartupNotify=true. A plain GAppLaunchContext gives none.
struct LvLaunchContext {
    // Has to stay the first member: GObject casts between the parent and this struct by address
    // alone.
    GAppLaunchContext parent;
    // Copies owned by the context, null when there is no value; lvLaunchContextFinalize frees
    // both.
    char *startupId;
    char *token;
};
struct LvLaunchContextClass {
    GAppLaunchContextClass parent;
};
// Generates lv_launch_context_get_type and lv_launch_context_parent_class, used below, and expects
// the class_init and init functions under exactly these names.
G_DEFINE_TYPE(LvLaunchContext, lv_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

static char *lvLaunchContextStartupId(GAppLaunchContext *context, GAppInfo *info, GList *)
{
    // GIO frees the string it gets, hence the copies. The X11 id wins when both values are set.
    const auto *self = reinterpret_cast<LvLaunchContext *>(context);
    if (self->startupId)
        return g_strdup(self->startupId);
    // Spawned programs on Wayland take the token from XDG_ACTIVATION_TOKEN and have no
    // DESKTOP_STARTUP_ID; only a D-Bus activated one gets it, in the platform data.
    if (self->token && G_IS_DESKTOP_APP_INFO(info)
        && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), "DBusActivatable"))
        return g_strdup(self->token);
    return nullptr;
}

// Runs when the last reference goes. Our strings are freed first, then the parent's finalize is
// called, without which the parent class would not release its own data.
static void lvLaunchContextFinalize(GObject *object)
{
    auto *self = reinterpret_cast<LvLaunchContext *>(object);
    g_free(self->startupId);
    g_free(self->token);
    G_OBJECT_CLASS(lv_launch_context_parent_class)->finalize(object);
}

// Runs once for the type and hooks both overrides in; without the second, GIO would get no startup
// id from this context.
static void lv_launch_context_class_init(LvLaunchContextClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = lvLaunchContextFinalize;
    G_APP_LAUNCH_CONTEXT_CLASS(klass)->get_startup_notify_id = lvLaunchContextStartupId;
}

static void lv_launch_context_init(LvLaunchContext *self)
{
    self->startupId = nullptr;
    self->token = nullptr;
}

namespace Desktop {
namespace {

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Takes over the caller's reference to info, so callers must not unref it. Copies of the Browser
// share the one GAppInfo, and the last copy to go drops the reference. Null gives no browser.
std::optional<Browser> fromAppInfo(GAppInfo *info)
{
    if (!info)
        return std::nullopt;
    Browser browser;
    browser.app = std::shared_ptr<GAppInfo>(info, [](GAppInfo *p) { g_object_unref(p); });
    browser.id = fromUtf8(g_app_info_get_id(info));
    browser.name = fromUtf8(g_app_info_get_name(info));
    browser.executable = fromUtf8(g_app_info_get_executable(info));
    browser.family = familyOf(browser.executable, browser.id);
    return browser;
}

// Looks for a marker anywhere in the text, ignoring case: "google-chrome-stable" contains "chrome"
// and is Chromium. The Firefox markers are tried first, so a text holding markers of both kinds
// counts as Firefox.
Browsers::Family familyIn(const QString &text)
{
    const QString lower = text.toLower();
    for (const char *marker :
         {"firefox", "librewolf", "iceweasel", "waterfox", "floorp", "icecat"}) {
        if (lower.contains(QLatin1String(marker)))
            return Browsers::Family::Firefox;
    }
    for (const char *marker : {"chromium", "chrome", "brave", "vivaldi", "microsoft-edge", "msedge",
                               "opera", "thorium", "yandex-browser"}) {
        if (lower.contains(QLatin1String(marker)))
            return Browsers::Family::Chromium;
    }
    return Browsers::Family::Unknown;
}

// A function-local static is built on first use, so a source may be set at any point of start-up.
// There is no lock: callers have to keep setting and reading in order.
ActivationSource &activationSource()
{
    static ActivationSource source;
    return source;
}

constexpr const char *startupIdVariable = "DESKTOP_STARTUP_ID";
constexpr const char *tokenVariable = "XDG_ACTIVATION_TOKEN";

// The launch context of one launch: the program gets this launch's startup id and activation
// token, never ones this process was itself started with (they were spent on our window).
struct LaunchContext {
    GAppLaunchContext *context =
        G_APP_LAUNCH_CONTEXT(g_object_new(lv_launch_context_get_type(), nullptr));
    explicit LaunchContext(const QString &program)
    {
        // Asked once per context, so that the id GIO fetches through the virtual method and the
        // variables set below come from the same activation.
        const Activation activation = activationFor(program);
        auto *own = reinterpret_cast<LvLaunchContext *>(context);
        own->startupId =
            activation.startupId.isEmpty() ? nullptr : g_strdup(activation.startupId.constData());
        own->token = activation.token.isEmpty() ? nullptr : g_strdup(activation.token.constData());
        // An empty value removes the variable rather than leaving it alone, as the child would
        // otherwise inherit the one in this process's environment.
        const auto set = [this](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                g_app_launch_context_unsetenv(context, name);
            else
                g_app_launch_context_setenv(context, name, value.constData());
        };
        set(startupIdVariable, activation.startupId);
        set(tokenVariable, activation.token);
    }
    ~LaunchContext() { g_object_unref(context); }
    // A copy would unref the same context a second time.
    LaunchContext(const LaunchContext &) = delete;
    LaunchContext &operator=(const LaunchContext &) = delete;
};

// The name handed to the activation source: the entry id, such as "firefox.desktop", or the
// executable's file name when the app has no id.
QString programOf(GAppInfo *info)
{
    const QString id = fromUtf8(g_app_info_get_id(info));
    return id.isEmpty() ? QFileInfo(fromUtf8(g_app_info_get_executable(info))).fileName() : id;
}

// Closes the descriptor when the launch is done; the child got its own copies.
struct DevNull {
    // Open for reading and writing, as one descriptor serves as the child's input, output and
    // error. If opening fails it is -1, which GIO takes as no redirection.
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ~DevNull()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString launchApp(const Browser &browser, const QString &url)
{
    const QByteArray uri = url.toUtf8();
    // The single node points into uri's buffer, so uri has to outlive the launch, and g_list_free
    // below frees the node but not the text. An empty url gives a null list, which starts the
    // browser alone.
    GList *uris =
        url.isEmpty() ? nullptr : g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *error = nullptr;
    gboolean ok = FALSE;
    const LaunchContext launch(programOf(browser.app.get()));
    if (G_IS_DESKTOP_APP_INFO(browser.app.get())) {
        // The same launch as g_app_info_launch_uris, with the browser's output kept off ours.
        const DevNull null;
        ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(browser.app.get()), uris, launch.context, G_SPAWN_SEARCH_PATH,
            nullptr, nullptr, nullptr, nullptr, null.fd, null.fd, null.fd, &error);
    } else {
        ok = g_app_info_launch_uris(browser.app.get(), uris, launch.context, &error);
    }
    g_list_free(uris);
    // GIO's message is dropped in favour of our own sentence; clearing is a no-op when no error
    // was set.
    g_clear_error(&error);
    if (ok)
        return {};
    return cannotStartText(browser.name.isEmpty() ? QFileInfo(browser.executable).fileName()
                                                  : browser.name);
}

QString launchCommand(const Browser &browser, const QString &url)
{
    QProcess process;
    process.setProgram(browser.executable);
    // The URL is one argument of its own and no shell is involved, so spaces or quotes in it need
    // no escaping.
    process.setArguments(url.isEmpty() ? browser.arguments : browser.arguments + QStringList{url});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Activation activation = activationFor(QFileInfo(browser.executable).fileName());
    // Starts from the full environment because setProcessEnvironment replaces the child's
    // environment instead of adding to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&environment](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            environment.remove(QString::fromLatin1(name));
        else
            environment.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    };
    set(startupIdVariable, activation.startupId);
    set(tokenVariable, activation.token);
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return cannotStartText(QFileInfo(browser.executable).fileName());
    return {};
}

} // namespace

QString noBrowserText()
{
    return QCoreApplication::translate("Desktop", "No web browser was found.");
}

QString noHandlerText()
{
    return QCoreApplication::translate("Desktop", "No program to open web pages was found.");
}

QString cannotStartText(const QString &program)
{
    return QCoreApplication::translate("Desktop", "Couldn\u2019t start %1.").arg(program);
}

Browsers::Family familyOf(const QString &executable, const QString &id)
{
    // Only the file name counts, not the folders above it. A wrapper shows why the id comes
    // second: "/usr/bin/flatpak" gives Unknown, then "org.mozilla.firefox.desktop" gives Firefox.
    const Browsers::Family family = familyIn(QFileInfo(executable).fileName());
    if (family != Browsers::Family::Unknown || id.isEmpty())
        return family;
    return familyIn(id);
}

QString extensionsPage(Browsers::Family family)
{
    // With no default label, a compiler that checks enum switches can point out a family added
    // later.
    switch (family) {
    case Browsers::Family::Firefox:
        return QStringLiteral("about:addons");
    case Browsers::Family::Chromium:
        return QStringLiteral("chrome://extensions/");
    case Browsers::Family::Unknown:
        break;
    }
    return {};
}

std::optional<Browser> resolveBrowser(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    if (text.endsWith(u".desktop")) {
        // An id is a name, not a path.
        if (text.contains(u'/'))
            return std::nullopt;
        // GIO returns null for an entry it cannot use, which fromAppInfo turns into no browser.
        return fromAppInfo(G_APP_INFO(g_desktop_app_info_new(text.toUtf8().constData())));
    }

    const QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return std::nullopt;
    Browser browser;
    browser.executable = QStandardPaths::findExecutable(words.first());
    if (browser.executable.isEmpty())
        return std::nullopt;
    // For "firefox -P work" the executable is the full path of firefox and the arguments are "-P"
    // and "work". The app stays null, which is what makes launch() take the command path.
    browser.arguments = words.mid(1);
    browser.family = familyOf(browser.executable);
    return browser;
}

std::optional<Browser> defaultWebBrowser()
{
    return fromAppInfo(g_app_info_get_default_for_uri_scheme("https"));
}

std::optional<Browser> findBrowser(const QString &setting)
{
    // Trimmed as in resolveBrowser, so a setting of blanks alone also means the default browser.
    if (!setting.trimmed().isEmpty())
        return resolveBrowser(setting);
    return defaultWebBrowser();
}

QString launch(const Browser &browser, const QString &url)
{
    return browser.app ? launchApp(browser, url) : launchCommand(browser, url);
}

void setActivationSource(ActivationSource source)
{
    // Replaces any earlier source; an empty function brings back empty activations.
    activationSource() = std::move(source);
}

Activation activationFor(const QString &program)
{
    const ActivationSource &source = activationSource();
    return source ? source(program) : Activation{};
}

QString openWithDefaultHandler(const QUrl &url)
{
    const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    GError *error = nullptr;
    // The handler's name for the startup id, when GIO knows it.
    GAppInfo *handler = url.scheme().isEmpty()
        ? nullptr
        : g_app_info_get_default_for_uri_scheme(url.scheme().toUtf8().constData());
    // Read before the unref below, which may free the handler. A URL without a scheme has no
    // handler to ask for, and the program name stays empty.
    const QString program = handler ? programOf(handler) : QString();
    if (handler)
        g_object_unref(handler);
    const LaunchContext launch(program);
    if (g_app_info_launch_default_for_uri(uri.constData(), launch.context, &error))
        return {};
    // No handler at all comes as an I/O error; anything else is the handler failing to start.
    QString reason =
        error && error->domain != G_IO_ERROR ? fromUtf8(error->message) : noHandlerText();
    g_clear_error(&error);
    return reason;
}

} // namespace Desktop
