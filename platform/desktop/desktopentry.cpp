/*
 * Turns a desktop entry file into an argument list for starting its application. An id goes
 * through locate() to a file, through read() to an Entry, and through commandLine(), which calls
 * splitExec(), to a list whose first word is the program. Escapes are undone in two layers, the
 * string layer in read() and the quoting layer in splitExec(), and an Exec value has to pass them
 * in that order. No state is kept between calls.
 */
#include "platform/desktop/desktopentry.h"

#include <QFile>
#include <QStandardPaths>

namespace DesktopEntry {
namespace {

// Works in one pass so that a decoded backslash is not taken as the start of another escape: the
// three characters \\s become \s, not a backslash and a space. A lone backslash at the end is
// kept.
QString decodeString(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default:
            // Not a string escape: kept for the Exec quoting rules, which have their own.
            out += u'\\';
            out += next;
        }
    }
    return out;
}

bool isFileOrUrlCode(QChar code)
{
    return code == u'u' || code == u'U' || code == u'f' || code == u'F';
}

} // namespace

bool isEntryId(const QString &text)
{
    return text.endsWith(u".desktop") && !text.contains(u' ');
}

QString locate(const QString &id)
{
    // A slash or a leading dot is refused so that the id stays a plain file name within the
    // searched folders.
    if (!isEntryId(id) || id.contains(u'/') || id.startsWith(u'.'))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

std::optional<Entry> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;

    Entry entry;
    entry.path = path;
    QString type;
    bool hidden = false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A later group, such as an action with its own Name and Exec, switches reading off
            // again, so its keys cannot replace the main ones.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // Splits at the first equals sign, so "Exec=env A=1 app" keeps "env A=1 app" as its value.
        // Localized keys such as "Name[de]" match none of the names below.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimming comes before decoding so that spaces written as \s at either end survive.
        const QString value = decodeString(line.mid(eq + 1).trimmed());
        if (key == u"Exec")
            entry.exec = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Icon")
            entry.icon = value;
        else if (key == u"Type")
            type = value;
        else if (key == u"Hidden")
            hidden = value == u"true";
    }
    if (entry.exec.isEmpty() || type != u"Application" || hidden)
        return std::nullopt;
    return entry;
}

std::optional<QStringList> splitExec(const QString &exec)
{
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() so that an empty pair of quotes still yields an argument: app
    // "" x gives three words.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                const QChar next = exec[i + 1];
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    word += next;
                    ++i;
                } else {
                    word += c;
                }
            } else {
                word += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            word += exec[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

std::optional<QStringList> commandLine(const Entry &entry, const QString &url)
{
    const std::optional<QStringList> words = splitExec(entry.exec);
    if (!words)
        return std::nullopt;

    QStringList out;
    bool urlPlaced = false;
    for (const QString &word : *words) {
        // A code that is the whole word is handled apart because it may yield no word or two: with
        // an empty url "app %u" becomes just "app", and %i adds "--icon" and the icon.
        if (word.size() == 2 && word[0] == u'%') {
            const QChar code = word[1];
            if (isFileOrUrlCode(code)) {
                if (!url.isEmpty())
                    out << url;
                urlPlaced = true;
            } else if (code == u'i') {
                if (!entry.icon.isEmpty())
                    out << QStringLiteral("--icon") << entry.icon;
            } else if (code == u'c') {
                out << entry.name;
            } else if (code == u'k') {
                out << entry.path;
            } else if (code == u'%') {
                out << QStringLiteral("%");
            }
            continue;
        }
        // Inserted text is not scanned again, so a "%20" within the URL survives when "--open=%u"
        // is expanded.
        QString expanded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 >= word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                expanded += u'%';
            } else if (isFileOrUrlCode(code)) {
                expanded += url;
                urlPlaced = true;
            } else if (code == u'c') {
                expanded += entry.name;
            } else if (code == u'k') {
                expanded += entry.path;
            }
        }
        // The first word is the program, so it must not be empty; later arguments may be.
        if (out.isEmpty() && expanded.isEmpty())
            return std::nullopt;
        out << expanded;
    }
    if (out.isEmpty())
        return std::nullopt;
    if (!urlPlaced && !url.isEmpty())
        out << url;
    return out;
}

} // namespace DesktopEntry
