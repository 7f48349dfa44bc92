// Taking the manifests out again: only this host's manifest goes, and its folder with it when
// nothing else is left there.
#include "platform/desktop/nativehost.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using F = NativeHost::Family;
using R = NativeHost::RemoveResult;

using TestFiles::writeFile;

// The tests share one temporary folder for as long as this object lives, so each works in a
// subfolder of its own name. Two tests using the same name would see each other's leftovers.
class TestNativeHostRemove : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Only builds the path and creates nothing, so a test that needs the folder to exist has to
    // make it.
    [[nodiscard]] QString dir(const QString &name) const { return m_dir.filePath(name); }
    [[nodiscard]] static QString manifestIn(const QString &folder)
    {
        return folder + QStringLiteral("/com.lumavesper.app.extension.json");
    }

private Q_SLOTS:
    void removesWhatInstallWrote()
    {
        const QList<NativeHost::Target> targets{{F::Firefox, dir("ff")}, {F::Chromium, dir("cr")}};
        // The result is not looked at here; the check for the written manifest below shows that
        // install worked. Neither folder exists beforehand, so install has to make them too.
        NativeHost::install("/a/lumavesper-extension", {"extension@lumavesper.com"},
                            {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}, targets);
        QVERIFY(QFileInfo::exists(manifestIn(dir("ff"))));
        // Another host's manifest in the same folder keeps that folder.
        QVERIFY(
            writeFile(dir("cr") + "/org.example.other.json", "{\"name\":\"org.example.other\"}"));

        // Results come in the order of the targets. The second is Removed although its folder
        // stays, since the result tells about the manifest and not about the folder.
        QCOMPARE(NativeHost::uninstall(targets), (QList<R>{R::Removed, R::Removed}));
        QVERIFY(!QFileInfo::exists(manifestIn(dir("ff"))));
        QVERIFY(!QFileInfo::exists(dir("ff")));
        QVERIFY(!QFileInfo::exists(manifestIn(dir("cr"))));
        QVERIFY(QFileInfo::exists(dir("cr") + "/org.example.other.json"));

        // Again: nothing left to do.
        QCOMPARE(NativeHost::uninstall(targets), (QList<R>{R::Absent, R::Absent}));
    }

    void leavesWhatIsNotOurs_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The row names double as folder names, which gives each row a folder of its own. A new
        // name must therefore be usable as a file name, without a slash.
        QTest::newRow("another host's name")
            << QByteArray("{\"name\":\"org.example.other\",\"path\":\"/x\"}");
        QTest::newRow("not JSON") << QByteArray("hello");
        // The host's name appears in the text, yet not as the "name" of an object, so a plain text
        // search would wrongly claim this file.
        QTest::newRow("JSON array") << QByteArray("[\"com.lumavesper.app.extension\"]");
        QTest::newRow("empty") << QByteArray();
    }

    void leavesWhatIsNotOurs()
    {
        QFETCH(QByteArray, content);
        const QString folder = dir(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(writeFile(manifestIn(folder), content));
        QCOMPARE(NativeHost::uninstall({{F::Firefox, folder}}), QList<R>{R::NotOurs});
        QFile file(manifestIn(folder));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    // A link under the manifest's name may point anywhere; it is left alone, and so is its target.
    void leavesALink()
    {
        const QString folder = dir("link");
        // The content carries this host's name, so a check that read through the link would accept
        // it. Only looking at the link itself gives NotOurs.
        QVERIFY(writeFile(dir("elsewhere.json"), "{\"name\":\"com.lumavesper.app.extension\"}"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(dir("elsewhere.json"), manifestIn(folder)));
        QCOMPARE(NativeHost::uninstall({{F::Chromium, folder}}), QList<R>{R::NotOurs});
        QVERIFY(QFileInfo(manifestIn(folder)).isSymLink());
        QVERIFY(QFileInfo::exists(dir("elsewhere.json")));
    }

    // A browser removed since the manifests were written still has its manifest taken out.
    void everyTargetHasTheFirefoxFamilyAlways()
    {
        const QString home = QDir::homePath();
        const QString config = m_dir.filePath("config");
        // Both variables stay changed for the rest of the process. This is the last test, so no
        // other one runs under them.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("PATH", m_dir.filePath("no-browsers").toUtf8());
        QVERIFY(QDir().mkpath(config + "/vivaldi"));
        const QList<NativeHost::Target> every =
            NativeHost::everyTarget({{F::Chromium, m_dir.filePath("extra")}});
        QCOMPARE(
            every,
            (QList<NativeHost::Target>{{F::Firefox, home + "/.mozilla/native-messaging-hosts"},
                                       {F::Firefox, home + "/.librewolf/native-messaging-hosts"},
                                       {F::Chromium, config + "/vivaldi/NativeMessagingHosts"},
                                       {F::Chromium, m_dir.filePath("extra")}}));
    }
};

QTEST_GUILESS_MAIN(TestNativeHostRemove)
#include "tst_nativehostremove.moc"
