#pragma once

#include <QString>
#include <QUrl>

class QQuickWebEngineProfile;

// The C++ side of the LiveSkinWeb view: the private URL scheme the preview page is served
// under and the one web profile every preview shares. The profile answers that scheme with the
// files of the extension's resources folder and nothing else, and blocks every request for
// any other scheme, so the page reads no other file and reaches no network. WebRTC, whose
// sockets no request filter sees, is taken from the page altogether.
namespace LiveSkinWeb {

inline constexpr char scheme[] = "lumavesper-extension";
inline constexpr char host[] = "resources";

// Registers the scheme with the web engine; done as this library is loaded, before any web view
// can exist. Calling it again does nothing.
void registerUrlScheme();

// Chromium refuses its sandbox to root and then ends the whole process. For root only, the web
// engine runs without it (the page stays confined by the scheme handler and the request
// interceptor, as always). Done as this library is loaded, before the web engine starts.
void allowRootWithoutSandbox();

// Whether a web view can start here: the web engine's helper process is installed and its
// sandbox can run (unprivileged user namespaces, or root without the sandbox). When it cannot,
// the web engine would end the app, so the preview shows the skin's poster instead. Probed once.
[[nodiscard]] bool webViewCanStart();

// The shared profile: off the record, nothing on disk. Made on first use (this starts the web
// engine), so only a preview that is shown, or about to be (its tile is pressed), pays for it.
// GUI thread only.
[[nodiscard]] QQuickWebEngineProfile *profile();

// The preview page under the scheme; empty when the extension bundle or its app-preview.html
// is missing, so that no load is attempted.
[[nodiscard]] QUrl pageUrl();

// The file of the folder root that the path of a scheme URL names, or empty when it names
// none: a path leaving the folder (also through a symbolic link) or not naming a regular file.
[[nodiscard]] QString resolve(const QString &root, const QString &path);

} // namespace LiveSkinWeb
