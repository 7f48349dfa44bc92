#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Freedesktop desktop entries, read only as far as launching an application with one URL needs:
// the [Desktop Entry] group's Name, Icon and Exec, and the Exec line's quoting and field codes.
// The Exec line is split into a program and its arguments here and never passed to a shell.
namespace DesktopEntry {

struct Entry {
    QString path;  // the file it was read from
    QString name;
    QString icon;
    QString exec;  // the Exec value with the string escapes (\s, \n, \t, \r, \\) decoded
};

// Whether text names a desktop entry rather than a command: a file name ending in ".desktop".
[[nodiscard]] bool isEntryId(const QString &text);

// The file of an application entry id in the XDG applications folders (XDG_DATA_HOME first,
// then XDG_DATA_DIRS), or empty. Ids holding a '/' or naming no file are not found.
[[nodiscard]] QString locate(const QString &id);

// Reads an application entry; none when the file is unreadable, has no Exec, is not of type
// Application or is Hidden.
[[nodiscard]] std::optional<Entry> read(const QString &path);

// Splits a decoded Exec value into words: double quotes group, and inside them a backslash
// escapes '"', '`', '$' and '\'. None for an unterminated quote or an empty line.
[[nodiscard]] std::optional<QStringList> splitExec(const QString &exec);

// The command line that opens url with the entry: field codes %u %U %f %F become the URL (as
// one word when they stand alone), %i the icon option, %c the name, %k the file, %% a percent
// sign; deprecated and unknown codes are dropped. The URL is appended when the line has no file
// or URL code. An empty url launches the application alone. None when the line cannot be split.
[[nodiscard]] std::optional<QStringList> commandLine(const Entry &entry, const QString &url);

} // namespace DesktopEntry
