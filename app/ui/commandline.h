#pragma once

#include <QList>
#include <optional>
#include <QString>

// lumavesper's command line: --help and --version (with the settings' environment variables,
// the same table as the README's), --unregister, which takes out the browsers' manifests the
// app wrote, and --verbose, which turns the logging categories on. Answered before the window's
// application object exists, so they work without a display. Qt's own options (-platform, ...) are
// left to Qt; any other option prints the usage to standard error and ends with status 2.
namespace CommandLine {

struct Setting {
    QString variable;
    QString meaning; // translated
};
// The environment variables that override the app's settings, in the README's order.
[[nodiscard]] QList<Setting> settings();

// Handles --help, --version, --unregister and unknown options and returns the exit status;
// std::nullopt when the app should start (--verbose has then turned logging on).
[[nodiscard]] std::optional<int> handle(int &argc, char **argv);

} // namespace CommandLine
