#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// Stand-in programs for the tests of this folder: shell scripts that append one line per run to
// a record file, the run's arguments separated by tabs, so a test sees exactly what was started.
namespace SessionTestSupport {

inline bool writeRecorder(const QString &program, const QString &record)
{
    QDir().mkpath(QFileInfo(program).absolutePath());
    QFile file(program);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n{ printf '%s\\t' \"$@\"; printf '\\n'; } >> '" + record.toUtf8()
               + "'\n");
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Makes program (on PATH) the desktop's handler for http pages, as GIO reads it: a desktop entry
// in home's applications folder and the default in its mimeapps.list. It is no web browser: https
// has no handler.
inline bool writeHttpHandler(const QString &home, const QString &program)
{
    const QString apps = home + QStringLiteral("/.local/share/applications");
    const QString config = home + QStringLiteral("/.config");
    if (!QDir().mkpath(apps) || !QDir().mkpath(config))
        return false;
    QFile entry(apps + QStringLiteral("/lv-http-handler.desktop"));
    QFile mimeapps(config + QStringLiteral("/mimeapps.list"));
    return entry.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && entry.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=" + program.toUtf8()
                       + " %u\n")
        > 0
        && mimeapps.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && mimeapps.write("[Default Applications]\nx-scheme-handler/http=lv-http-handler.desktop\n")
        > 0;
}

// The arguments of each complete run so far, in order.
inline QList<QStringList> runs(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last part is unfinished or empty
        QStringList args = QString::fromUtf8(lines[i]).split(u'\t');
        args.removeLast();
        out << args;
    }
    return out;
}

} // namespace SessionTestSupport
