#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

// The network the QML engine loads remote posters with: an HTTP disk cache in the XDG cache
// folder, so a second visit draws its tiles without asking the network again, and no account
// token, ever (the service client keeps its own manager). The engine asks for one manager per
// loading thread; its image loader thread is where posters load.
class PosterNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit PosterNetworkFactory(QString cacheDirectory = defaultCacheDirectory());

    QNetworkAccessManager *create(QObject *parent) override;

    [[nodiscard]] QString cacheDirectory() const { return m_cacheDirectory; }
    // "posters" in the application's XDG cache folder.
    [[nodiscard]] static QString defaultCacheDirectory();

private:
    const QString m_cacheDirectory;
};
