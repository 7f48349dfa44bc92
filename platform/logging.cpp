#include "platform/logging.h"

// QtFatalMsg as the lowest enabled level: debug, info, warning and critical all start off.
Q_LOGGING_CATEGORY(lcService, "lumavesper.service", QtFatalMsg)
Q_LOGGING_CATEGORY(lcRecord, "lumavesper.record", QtFatalMsg)
Q_LOGGING_CATEGORY(lcKeyring, "lumavesper.keyring", QtFatalMsg)
Q_LOGGING_CATEGORY(lcManifests, "lumavesper.manifests", QtFatalMsg)
Q_LOGGING_CATEGORY(lcVideo, "lumavesper.video", QtFatalMsg)
Q_LOGGING_CATEGORY(lcPosters, "lumavesper.posters", QtFatalMsg)

namespace Logging {

void enableAll()
{
    QLoggingCategory::setFilterRules(QStringLiteral("lumavesper.*=true"));
}

} // namespace Logging
