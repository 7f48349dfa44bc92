#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Process-wide facts the screens show: the app's version, the charting site's domain and the
// service's web pages.
class AppInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString chartDomain READ chartDomain CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString version();
    [[nodiscard]] static QString chartDomain();
    // The service origin followed by path ("/terms"); empty when the origin is not usable.
    [[nodiscard]] Q_INVOKABLE static QUrl serviceUrl(const QString &path);
    // "Lumavesper 1.0.0. Not affiliated with TradingView. Nothing here is financial advice."
    [[nodiscard]] Q_INVOKABLE static QString settingsFooter();
};
