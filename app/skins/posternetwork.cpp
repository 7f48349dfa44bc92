#include "app/skins/posternetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

#include <utility>

namespace {
constexpr qint64 kCacheBytes = 64 * 1024 * 1024;
}

PosterNetworkFactory::PosterNetworkFactory(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
}

QString PosterNetworkFactory::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/posters");
}

QNetworkAccessManager *PosterNetworkFactory::create(QObject *parent)
{
    // Called on the engine's loading threads; everything made here belongs to the caller's.
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(kCacheBytes);
    manager->setCache(cache);
    return manager;
}
