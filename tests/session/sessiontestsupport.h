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
    file.write("#!/bin/sh\n{ printf '%s\\t' \"$@\"; printf '\\n'; } >> '" + record.toUtf8() + "'\n");
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The arguments of each complete run so far, in order.
inline QList<QStringList> runs(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> out;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // the last part is unfinished or empty
        QStringList args = QString::fromUtf8(lines[i]).split(u'\t');
        args.removeLast();
        out << args;
    }
    return out;
}

} // namespace SessionTestSupport
