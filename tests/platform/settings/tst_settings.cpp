/*
 * Checks how the settings parsers turn delimited text into lists, with one table of rows per
 * parser. Qt Test calls each _data slot first, then runs the slot of the same name once per row,
 * which compares the whole list, order included.
 */
#include "platform/settings.h"

#include <QTest>

using Settings::ManifestDir;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void list_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one") << "a@b" << QStringList{"a@b"};
        // Four commas give five pieces; trimming leaves a, b and three blanks, which are dropped.
        QTest::newRow("spaces and empties") << " a , ,b,, " << QStringList{"a", "b"};
    }
    void list()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(Settings::parseList(text, u','), expected);
    }

    void manifestDirs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<ManifestDir>>("expected");
        using F = Browsers::Family;
        QTest::newRow("empty") << QString() << QList<ManifestDir>{};
        QTest::newRow("two") << "firefox:/a/b:chromium:/c"
                             << QList<ManifestDir>{{F::Firefox, "/a/b"}, {F::Chromium, "/c"}};
        // Family and path are read in pairs, so skipping safari has to use up /x too, or chromium
        // would be taken for a path.
        QTest::newRow("unknown family skipped")
            << "safari:/x:chromium:/y" << QList<ManifestDir>{{F::Chromium, "/y"}};
        QTest::newRow("relative path skipped")
            << "firefox:rel:firefox:/abs" << QList<ManifestDir>{{F::Firefox, "/abs"}};
        QTest::newRow("missing path") << "chromium" << QList<ManifestDir>{};
    }
    void manifestDirs()
    {
        QFETCH(QString, text);
        QFETCH(QList<ManifestDir>, expected);
        QCOMPARE(Settings::parseManifestDirs(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
