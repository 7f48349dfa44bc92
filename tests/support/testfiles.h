#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

// Files and fixture homes for the tests that lay out a desktop of their own: programs on PATH,
// desktop entries, browser profiles and manifests.
namespace TestFiles {

// Writes content to path, making the folders on the way; with executable, also sets the owner's
// execute bit.
inline bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh home for the running test function and data row, in a folder of its own under parent:
// HOME and XDG_CONFIG_HOME point into it and PATH holds only its bin folder, so every test sees
// only the folders and programs it makes. Returns the bin folder, empty when it could not be made.
inline QString freshHome(const QString &parent)
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *row = QTest::currentDataTag())
        name += u'-'
            + QString::fromLatin1(row).replace(u' ', u'_').replace(u'/', u'_').replace(u'\'', u'_');
    const QString root = parent + u'/' + name;
    QDir(root).removeRecursively();
    QString bin = root + QStringLiteral("/bin");
    if (!QDir().mkpath(root + QStringLiteral("/home")) || !QDir().mkpath(bin))
        return {};
    qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toUtf8());
    qputenv("PATH", bin.toUtf8());
    return bin;
}

} // namespace TestFiles
