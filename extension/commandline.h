#pragma once

#include <QString>
#include <QStringList>

// The host's answer to a person at a terminal: --help, --version and --verbose. A browser starts
// the host with pipes and its own arguments (the caller's origin, or a manifest path and an
// extension id), which are ignored, so the options count only when standard input or output is a
// terminal; anything else serves messages as always.
namespace HostCommandLine {

enum class Action { Serve, Help, Version };

[[nodiscard]] Action action(const QStringList &arguments, bool atTerminal);

// Whether the host logs its failures to standard error: --verbose at a terminal, or the
// environment variable (the only switch a browser-started host has) set to 1.
inline constexpr char verboseVariable[] = "LUMAVESPER_HOST_VERBOSE";
[[nodiscard]] bool verbose(const QStringList &arguments, bool atTerminal,
                           const QByteArray &variable);
// The same for this process: its arguments, its standard streams and its environment.
[[nodiscard]] bool verbose(int argc, char **argv);

// What --help and --version print.
[[nodiscard]] QString helpText();
[[nodiscard]] QString versionText();

// Prints the answer and returns true when the host should not serve.
bool answer(const QStringList &arguments);

} // namespace HostCommandLine
