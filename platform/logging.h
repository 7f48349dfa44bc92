#pragma once

#include <QLoggingCategory>

// The diagnostics of both deliverables, one category per concern. Every level is off by default,
// warnings included, so a normal run prints nothing; QT_LOGGING_RULES ("lumavesper.*=true") or
// enableAll() turns them on. A line names what failed and its status, never a token, a sign-in
// code, an e-mail address or the record's contents.
Q_DECLARE_LOGGING_CATEGORY(lcService)   // lumavesper.service: a request that failed, its status
Q_DECLARE_LOGGING_CATEGORY(lcRecord)    // lumavesper.record: the shared record's lock and writes
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)   // lumavesper.keyring: a store call's failure status
Q_DECLARE_LOGGING_CATEGORY(lcManifests) // lumavesper.manifests: a manifest not written, and why
Q_DECLARE_LOGGING_CATEGORY(lcVideo)     // lumavesper.video: a loop that failed, and why
Q_DECLARE_LOGGING_CATEGORY(lcPosters)   // lumavesper.posters: a poster that failed

namespace Logging {

// Turns every lumavesper category on at every level (--verbose); QT_LOGGING_RULES still
// overrides it, so "lumavesper.video=false" quiets one.
void enableAll();

} // namespace Logging
