/*
 * Checks which browsers get a native-messaging manifest, what JSON it holds and when its file is
 * written. The tests follow the steps of an installation: extension ids are brought into one form,
 * targets lists the manifest folders of the browsers it detects, manifest builds the bytes, and
 * install puts them into each folder and reports per folder whether anything changed. init gives
 * each test row a fresh home and program folder, so what one row creates cannot be detected as a
 * browser in the next. Expected paths are built from that home.
 */
#include "platform/desktop/nativehost.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using TestFiles::writeFile;

// The native-messaging manifests against real files and folders: which browsers get one, what
// it says, and how it is written.
class TestNativeHost : public QObject
{
    Q_OBJECT

private:
    // Parent of the homes that init lays out; it is deleted with the test object.
    QTemporaryDir m_dir;
    // Program folder of the current row, set anew by init. Programs written here are the ones
    // found on PATH.
    QString m_bin;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // Every test sees only its own folders and programs.
        m_bin = TestFiles::freshHome(m_dir.path());
        // An empty path counts as a failure. When init fails, Qt Test does not run the test
        // function, so nothing is checked against an unfinished home.
        QVERIFY(!m_bin.isEmpty());
    }

    // Accepted inputs come out in one form, scheme, id and final slash, and the others are dropped
    // without an error. The placeholder row has the right length of 32 but holds letters past p,
    // such as u, so it is the letter check that removes it.
    void chromiumOrigins_data()
    {
        QTest::addColumn<QStringList>("in");
        QTest::addColumn<QStringList>("out");
        // The letters a to p twice over: 32 characters that use the whole permitted range.
        const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
        const QString exact = "chrome-extension://" + id + "/";
        QTest::newRow("exact") << QStringList{exact} << QStringList{exact};
        QTest::newRow("no final slash")
            << QStringList{"chrome-extension://" + id} << QStringList{exact};
        QTest::newRow("bare id") << QStringList{id} << QStringList{exact};
        // The two inputs differ as strings and become equal when the bare id is completed, so
        // duplicates have to be removed after that step.
        QTest::newRow("duplicates") << QStringList{id, exact} << QStringList{exact};
        // An unusable item is dropped by itself; the valid id beside it stays.
        QTest::newRow("wildcard left out")
            << QStringList{"chrome-extension://*/", id} << QStringList{exact};
        QTest::newRow("other scheme left out")
            << QStringList{"https://example.com/"} << QStringList{};
        QTest::newRow("path left out") << QStringList{exact + "x/"} << QStringList{};
        // Ids are 32 letters a to p, nothing else.
        QTest::newRow("placeholder left out")
            << QStringList{"chrome-extension://lumavesperextensionidplaceholder/"} << QStringList{};
        // This row and the next have 31 and 33 letters, one on either side of the permitted
        // length.
        QTest::newRow("short id left out") << QStringList{id.left(31)} << QStringList{};
        QTest::newRow("long id left out") << QStringList{id + u'a'} << QStringList{};
        // The length is right again, with 31 valid letters and a q, the first letter outside the
        // range.
        QTest::newRow("letter past p left out") << QStringList{id.left(31) + u'q'} << QStringList{};
        // Capitals are refused, not turned into small letters.
        QTest::newRow("capitals left out") << QStringList{id.toUpper()} << QStringList{};
    }

    void chromiumOrigins()
    {
        QFETCH(QStringList, in);
        QFETCH(QStringList, out);
        QCOMPARE(NativeHost::chromiumOrigins(in), out);
    }

    // The families differ in the key that lists who may connect: allowed_extensions takes
    // extension ids, allowed_origins takes origins.
    void manifest_data()
    {
        QTest::addColumn<NativeHost::Family>("family");
        QTest::addColumn<QString>("allowedKey");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("firefox") << NativeHost::Family::Firefox << "allowed_extensions"
                                 << QStringList{"extension@lumavesper.com", "other@x"}
                                 << QStringList{"extension@lumavesper.com", "other@x"};
        // The second item is a bare id, which shows that manifest brings origins into the full
        // form itself and that callers need not do so first.
        QTest::newRow("chromium") << NativeHost::Family::Chromium << "allowed_origins"
                                  << QStringList{"chrome-extension://" + QString(32, u'a') + "/",
                                                 QString(32, u'p')}
                                  << QStringList{"chrome-extension://" + QString(32, u'a') + "/",
                                                 "chrome-extension://" + QString(32, u'p') + "/"};
    }

    void manifest()
    {
        QFETCH(NativeHost::Family, family);
        QFETCH(QString, allowedKey);
        QFETCH(QStringList, allowed);
        QFETCH(QStringList, expected);
        // The bytes are kept for the comparison at the end. writeIfChanged goes by content, so
        // output that varied between calls would cause needless rewrites.
        const QByteArray bytes = NativeHost::manifest(
            family, QStringLiteral("/opt/lv/bin/lumavesper-extension"), allowed);
        QJsonParseError error;
        // Input that does not parse gives an empty object here; the error check that follows then
        // names the real cause before the single fields are looked at.
        const QJsonObject object = QJsonDocument::fromJson(bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value(u"name").toString(), QStringLiteral("com.lumavesper.app.extension"));
        QCOMPARE(object.value(u"path").toString(),
                 QStringLiteral("/opt/lv/bin/lumavesper-extension"));
        QCOMPARE(object.value(u"type").toString(), QStringLiteral("stdio"));
        // The wording is left open; it just must not be empty.
        QVERIFY(!object.value(u"description").toString().isEmpty());
        // Both sides become lists of QVariant to be comparable, and the order of the items counts.
        QCOMPARE(object.value(allowedKey).toArray().toVariantList(), QVariant(expected).toList());
        // Name, description, path, type and the family's own key make five, so the key of the
        // other family cannot be present as well.
        QCOMPARE(object.size(), 5);
        // Equal inputs, equal bytes.
        QCOMPARE(NativeHost::manifest(family, QStringLiteral("/opt/lv/bin/lumavesper-extension"),
                                      allowed),
                 bytes);
    }

    void writeIfChanged()
    {
        // The two folders in this path are not created here, so the first write has to make them.
        const QString path = QDir::homePath() + QStringLiteral("/deep/folder/host.json");
        QCOMPARE(NativeHost::writeIfChanged(path, "one"), NativeHost::WriteResult::Written);
        QFile::setPermissions(path, QFileDevice::ReadOwner); // a rewrite would have to replace it
        QCOMPARE(NativeHost::writeIfChanged(path, "one"), NativeHost::WriteResult::Unchanged);
        // The owner's write permission is still missing, which shows that the unchanged file was
        // left alone and not replaced by a new one.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::WriteOwner,
                 QFileDevice::Permissions());
        // New content gets through although the file is read-only. On Unix it is the folder's
        // permissions that decide whether a file can be replaced.
        QCOMPARE(NativeHost::writeIfChanged(path, "two"), NativeHost::WriteResult::Written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("two"));

        // A folder that cannot be made: a failure, nothing thrown.
        QVERIFY(writeFile(QDir::homePath() + QStringLiteral("/blocker"), "x"));
        // The parent in this path is a plain file, so no folder can be made there, and the caller
        // learns of it through the result.
        QCOMPARE(NativeHost::writeIfChanged(QDir::homePath() + QStringLiteral("/blocker/host.json"),
                                            "x"),
                 NativeHost::WriteResult::Failed);
    }

    void targets_data()
    {
        QTest::addColumn<QStringList>("dirs");     // under HOME
        QTest::addColumn<QStringList>("programs"); // on PATH
        QTest::addColumn<QStringList>("expected"); // manifest folders, under HOME
        const QString ff = QStringLiteral(".mozilla/native-messaging-hosts");
        const QString lw = QStringLiteral(".librewolf/native-messaging-hosts");
        QTest::newRow("no browser") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("Firefox profiles")
            << QStringList{".mozilla/firefox"} << QStringList{} << QStringList{ff};
        // Profiles in either place lead to the same manifest folder under ~/.mozilla; the
        // configuration home is just another sign that the browser is there.
        QTest::newRow("Firefox profiles under the configuration home")
            << QStringList{".config/mozilla/firefox"} << QStringList{} << QStringList{ff};
        QTest::newRow("firefox on PATH")
            << QStringList{} << QStringList{"firefox"} << QStringList{ff};
        QTest::newRow("firefox-esr on PATH")
            << QStringList{} << QStringList{"firefox-esr"} << QStringList{ff};
        QTest::newRow("LibreWolf profiles")
            << QStringList{".librewolf"} << QStringList{} << QStringList{lw};
        QTest::newRow("librewolf on PATH")
            << QStringList{} << QStringList{"librewolf"} << QStringList{lw};
        // One browser is detected by its profiles and the other by its program. The result has a
        // fixed order, which the test compares too.
        QTest::newRow("both") << QStringList{".mozilla/firefox"} << QStringList{"librewolf"}
                              << QStringList{ff, lw};
        // Other folders are not profiles.
        QTest::newRow("bare ~/.mozilla")
            << QStringList{".mozilla", ".config/mozilla"} << QStringList{} << QStringList{};
    }

    void targets()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QStringList, programs);
        QFETCH(QStringList, expected);
        const QString home = QDir::homePath();
        for (const QString &dir : dirs)
            QVERIFY(QDir().mkpath(home + u'/' + dir));
        for (const QString &program : programs)
            QVERIFY(writeFile(m_bin + u'/' + program, "#!/bin/sh\n", true));
        // Not executable: not a browser.
        QVERIFY(writeFile(m_bin + QStringLiteral("/firefox-bin"), "x"));

        // The rows of this test expect Firefox-family folders alone, so the family is the same for
        // each target.
        QList<NativeHost::Target> want;
        for (const QString &dir : expected)
            want.append({NativeHost::Family::Firefox, home + u'/' + dir});
        QCOMPARE(NativeHost::targets({}), want);

        // Installing writes into the folders of present browsers only, and makes no folder for
        // an absent one: the home holds what the row made and the manifest folders expected.
        NativeHost::install(QStringLiteral("/a/lumavesper-extension"), {QStringLiteral("x@y")}, {},
                            NativeHost::targets({}));
        // Works out the top-level names that should exist in the home. A row with .mozilla/firefox
        // that expects .mozilla/native-messaging-hosts yields .mozilla twice, hence the removal of
        // duplicates; the sorting matches the order in which entryList returns names.
        QStringList made;
        for (const QString &path : dirs + expected)
            made << path.section(u'/', 0, 0);
        made.removeDuplicates();
        made.sort();
        // Hidden is needed because the folders start with a dot. The comparison also relies on the
        // home being empty at the start of a row, with the program folder outside it.
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name),
                 made);
        // The file is called after the host name in the manifest plus .json, since that is the
        // name under which a browser looks for it.
        for (const QString &dir : expected)
            QVERIFY(QFileInfo::exists(home + u'/' + dir
                                      + QStringLiteral("/com.lumavesper.app.extension.json")));
    }

    void chromiumTargets()
    {
        const QString home = QDir::homePath();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        using F = NativeHost::Family;
        // A fresh home yields no targets, so the ones found below come from the folders made next
        // and from the extra list.
        QCOMPARE(NativeHost::targets({}), QList<NativeHost::Target>{});

        // No program is put on PATH in this test: the configuration folders alone are enough for
        // these browsers to be detected.
        QVERIFY(QDir().mkpath(config + "/chromium"));
        QVERIFY(QDir().mkpath(config + "/BraveSoftware/Brave-Browser"));
        QVERIFY(QDir().mkpath(config + "/microsoft-edge"));
        QVERIFY(QDir().mkpath(home + "/.mozilla/firefox"));
        // Extra folders are taken as manifest folders themselves, so no NativeMessagingHosts is
        // added, and they need not exist. The double slash at the end of the first is removed in
        // the result. The second equals a detected folder and must not appear twice.
        const QList<Settings::ManifestDir> extra{
            {F::Chromium, home + "/profiles/custom//"},
            {F::Firefox, home + "/.mozilla/native-messaging-hosts"}, // already listed
        };
        // The order is part of the check: detected Firefox folder, detected Chromium-family
        // folders, then what the extra list adds.
        const QList<NativeHost::Target> expected{
            {F::Firefox, home + "/.mozilla/native-messaging-hosts"},
            {F::Chromium, config + "/chromium/NativeMessagingHosts"},
            {F::Chromium, config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts"},
            {F::Chromium, config + "/microsoft-edge/NativeMessagingHosts"},
            {F::Chromium, home + "/profiles/custom"},
        };
        QCOMPARE(NativeHost::targets(extra), expected);

        // Without XDG_CONFIG_HOME the configuration home is ~/.config.
        qunsetenv("XDG_CONFIG_HOME");
        // The calls above ran with the variable set, so this also shows that the environment is
        // read again on each call and not remembered.
        QVERIFY(QDir().mkpath(home + "/.config/vivaldi"));
        QVERIFY(NativeHost::targets({}).contains(
            NativeHost::Target{F::Chromium, home + "/.config/vivaldi/NativeMessagingHosts"}));
    }

    void install()
    {
        using F = NativeHost::Family;
        using R = NativeHost::WriteResult;
        const QString home = QDir::homePath();
        // The targets are given by hand and need no detected browser. Neither folder exists yet,
        // so install has to create both.
        const QList<NativeHost::Target> targets{{F::Firefox, home + "/ff"},
                                                {F::Chromium, home + "/cr"}};
        const QStringList ids{"extension@lumavesper.com"};
        const QStringList origins{"chrome-extension://" + QString(32, u'b') + "/"};

        // There is one result per target, in the order of the targets. The outer parentheses keep
        // the comma in the braces from splitting the macro's arguments.
        QCOMPARE(NativeHost::install("/a/lumavesper-extension", ids, origins, targets),
                 (QList<R>{R::Written, R::Written}));
        QFile ff(home + "/ff/com.lumavesper.app.extension.json");
        QVERIFY(ff.open(QIODevice::ReadOnly));
        // The file holds exactly the bytes manifest returns. The ids go to the Firefox target and
        // the origins to the Chromium one, so a swap of the two lists would show here or below.
        QCOMPARE(ff.readAll(), NativeHost::manifest(F::Firefox, "/a/lumavesper-extension", ids));
        QFile cr(home + "/cr/com.lumavesper.app.extension.json");
        QVERIFY(cr.open(QIODevice::ReadOnly));
        QCOMPARE(cr.readAll(),
                 NativeHost::manifest(F::Chromium, "/a/lumavesper-extension", origins));

        // The same inputs give the same bytes, so a repeated installation touches neither file.
        QCOMPARE(NativeHost::install("/a/lumavesper-extension", ids, origins, targets),
                 (QList<R>{R::Unchanged, R::Unchanged}));
        // A moved host heals both files.
        QCOMPARE(NativeHost::install("/b/lumavesper-extension", ids, origins, targets),
                 (QList<R>{R::Written, R::Written}));
    }
};

// Runs without a GUI, as files, folders and environment variables are all these tests need.
QTEST_GUILESS_MAIN(TestNativeHost)
#include "tst_nativehost.moc"
