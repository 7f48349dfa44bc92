#pragma once

#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Remote posters for QML, as "image://poster/<percent-encoded URL>": fetched with one network
// manager on the GUI thread with an HTTP disk cache in the XDG cache folder (a second visit
// draws its tiles without asking the network), decoded off the GUI thread, and never with an
// account token (the service client keeps its own manager). Only http and https URLs load.
// A poster's request ends when its body passes 8 MB, when it follows more than a few redirects
// and when its host stalls for the stall timeout (first bytes included); the tile then shows
// its plain fill.
class PosterImageProvider : public QQuickAsyncImageProvider
{
public:
    // Create on the GUI thread; the engine that it is added to owns it.
    explicit PosterImageProvider(QString cacheDirectory = defaultCacheDirectory());
    ~PosterImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    [[nodiscard]] QString cacheDirectory() const { return m_cacheDirectory; }
    // "posters" in the application's XDG cache folder.
    [[nodiscard]] static QString defaultCacheDirectory();
    // 5 s; tests shorten it.
    static void setStallTimeout(int ms);
    // The image source for a poster URL; empty for anything but an absolute http(s) URL.
    [[nodiscard]] static QUrl sourceFor(const QString &posterUrl);

private:
    const QString m_cacheDirectory;
    QPointer<QNetworkAccessManager> m_network;
};
