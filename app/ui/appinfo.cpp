/*
 * Answers the screens' questions about the app by asking Settings and API on each call and keeping
 * nothing itself; an empty version falls back to 1.0.0.
 */
#include "app/ui/appinfo.h"

#include "app/service/api.h"
#include "platform/settings.h"

QString AppInfo::version()
{
    const QString v = Settings::version();
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
}

QString AppInfo::chartDomain()
{
    return Settings::chartDomain();
}

QUrl AppInfo::serviceUrl(const QString &path)
{
    const QUrl base = API::base();
    // Without this check, an unusable origin would yield a URL made of the bare path.
    if (base.isEmpty())
        return {};
    return QUrl(base.toString(QUrl::StripTrailingSlash) + path);
}

QString AppInfo::settingsFooter()
{
    return tr("Lumavesper %1. Not affiliated with TradingView. Nothing here is financial advice.")
        .arg(version());
}
