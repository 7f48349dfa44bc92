#pragma once

#include <QObject>

// The browser families the extension runs in. They differ in where a native-messaging manifest
// goes and whom it allows (Firefox: extension ids; Chromium: origins), and in their extensions
// page and menus. A namespace of its own so that the enum is known to the meta-object system
// (QML reads BrowserInfo.family).
namespace Browsers {
Q_NAMESPACE

enum class Family { Unknown, Firefox, Chromium };
Q_ENUM_NS(Family)

} // namespace Browsers
