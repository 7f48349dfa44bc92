#pragma once

#include <QStringList>

namespace Fonts {

// Registers the bundled "Unbounded" faces and makes Inter the application font. Missing files
// are skipped silently, so text falls back to the platform's default font. Returns the
// families registered.
QStringList registerBundled();

} // namespace Fonts
