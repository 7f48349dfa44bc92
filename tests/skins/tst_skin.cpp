/*
 * Checks how the skin catalog is read from JSON, how a rarity turns into a colour, and where the
 * posters and the preview page lie on disk. Fixture files go through the reader directly, while
 * the last declared test walks the shared catalog of the built bundle and loads each skin's poster
 * through the address made from its id. The shared catalog is raced by several threads in the
 * first test, which has to run before anything else has caused it to be read.
 */
#include "app/skins/skin.h"

#include <QImage>
#include <QtTest>

#include <QSet>

#include <thread>

// The catalog of the built-in skins: decoding, rarities and the files in the extension bundle
// that the build places next to the test's bin folder.
class TestSkin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order declared here, not the order defined below. Moved
    // further down, this test could find the list already read and the race would be gone.
    void catalogIsReadOnce();
    void decodes_data();
    void decodes();
    void missingFileIsEmpty();
    void rarityColor_data();
    void rarityColor();
    void rarities();
    void posterURL();
    void bundleCatalog();
};

void TestSkin::decodes_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("ids");

    // An extra member is ignored, an unknown rarity is kept, duplicates stay.
    QTest::newRow("good") << "good.json" << QStringList{"dusk", "odd", "dusk"};
    QTest::newRow("empty array") << "empty.json" << QStringList{};
    // One bad element is expected to empty the whole result. A reader that skipped it and kept the
    // others would fail this row and the two element and member rows below.
    QTest::newRow("third lacks accent") << "missing-member.json" << QStringList{};
    QTest::newRow("top level not an array") << "not-array.json" << QStringList{};
    QTest::newRow("element not an object") << "element-not-object.json" << QStringList{};
    QTest::newRow("member not a string") << "member-not-string.json" << QStringList{};
    QTest::newRow("not JSON") << "not-json.json" << QStringList{};
}

void TestSkin::decodes()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, ids);
    const QList<Skin> skins = Skin::readCatalog(QFINDTESTDATA("data/catalog/" + fixture));
    QStringList got;
    for (const Skin &skin : skins)
        got.append(skin.id);
    QCOMPARE(got, ids);
    if (fixture == QLatin1String("good.json")) {
        // The id comparison above leaves the function when it fails, so at this point the list is
        // known to hold three skins and the indexes are in range.
        QCOMPARE(skins[1], (Skin{"odd", "Odd", "mythic", "Strange", "Green"}));
        QCOMPARE(skins[0], skins[2]);
        // Equal skins must hash alike, or a QSet or QHash keyed by them would keep both.
        QCOMPARE(qHash(skins[0]), qHash(skins[2]));
        QVERIFY(skins[0] != skins[1]);
    }
}

void TestSkin::missingFileIsEmpty()
{
    QVERIFY(Skin::readCatalog(QDir::tempPath() + "/no-such-folder/catalog.json").isEmpty());
}

void TestSkin::rarityColor_data()
{
    QTest::addColumn<QString>("rarity");
    QTest::addColumn<QList<double>>("rgb");
    // Grey is the answer for "starter" and also the fallback for a word that is not known. The
    // match is case-sensitive, so "Legendary" gets grey and not the legendary colour.
    const QList<double> grey{0.639, 0.675, 0.725};
    QTest::newRow("common") << "common" << QList<double>{0.435, 0.827, 0.608};
    QTest::newRow("rare") << "rare" << QList<double>{0.306, 0.639, 1.0};
    QTest::newRow("epic") << "epic" << QList<double>{0.718, 0.482, 1.0};
    QTest::newRow("legendary") << "legendary" << QList<double>{1.0, 0.71, 0.278};
    QTest::newRow("starter") << "starter" << grey;
    QTest::newRow("other word") << "mythic" << grey;
    QTest::newRow("case differs") << "Legendary" << grey;
    QTest::newRow("empty") << "" << grey;
}

void TestSkin::rarityColor()
{
    QFETCH(QString, rarity);
    QFETCH(QList<double>, rgb);
    const QColor color = Skin{"x", "X", rarity, "", ""}.rarityColor();
    // Plain RGB: converting to it changes nothing (== also compares how the colour is held).
    QCOMPARE(color, color.toRgb());
    // QColor keeps 16 bits per channel, so a value is off by at most half of 1/65535, about
    // 0.8e-5. Going through 8 bits would fail: 0.639 becomes 163/255, about 0.0002 away.
    QVERIFY(qAbs(color.redF() - rgb[0]) < 1e-5);
    QVERIFY(qAbs(color.greenF() - rgb[1]) < 1e-5);
    QVERIFY(qAbs(color.blueF() - rgb[2]) < 1e-5);
    QCOMPARE(color.alphaF(), 1.0f);
}

void TestSkin::rarities()
{
    // The list comparison checks the order as well as the words.
    QCOMPARE(Skin::rarities(), (QStringList{"starter", "common", "rare", "epic", "legendary"}));
}

void TestSkin::posterURL()
{
    // No skin has this id. The address is built from the id alone, and a check below confirms that
    // no such file exists.
    const QUrl url = Skin::posterURL("abc");
    QVERIFY(url.isLocalFile());
    QVERIFY2(url.toLocalFile().endsWith("/lib/lumavesper/PlugIns/Lumavesper "
                                        "Extension.appex/Contents/Resources/posters/abc.jpg"),
             qPrintable(url.toLocalFile()));
    QVERIFY(!QFileInfo::exists(url.toLocalFile()));
    QCOMPARE(QFileInfo(url.toLocalFile()).dir().absolutePath(),
             QDir(extensionResourcesURL().toLocalFile() + "/posters").absolutePath());
    QCOMPARE(QFileInfo(extensionBundleURL().toLocalFile()).absoluteFilePath(),
             QFileInfo(QCoreApplication::applicationDirPath()
                       + "/../lib/lumavesper/PlugIns/Lumavesper Extension.appex")
                 .absoluteFilePath());
}

// The development resources: enough skins for every section, one of another rarity word, and a
// 1.6 : 1 JPEG poster for each.
void TestSkin::bundleCatalog()
{
    const QList<Skin> &catalog = Skin::catalog();
    QVERIFY2(catalog.size() >= 14, qPrintable(QString::number(catalog.size())));
    QSet<QString> rarities;
    int others = 0;
    for (const Skin &skin : catalog) {
        rarities.insert(skin.rarity);
        if (!Skin::rarities().contains(skin.rarity))
            ++others;
        QVERIFY(!skin.name.isEmpty());
        QImage poster;
        // Naming the format makes a file with other contents fail to load even when its name ends
        // in .jpg.
        QVERIFY2(poster.load(Skin::posterURL(skin.id).toLocalFile(), "JPEG"), qPrintable(skin.id));
        // Cross-multiplying keeps the ratio in whole numbers, with no rounding: 320 by 200 gives
        // 3200 on both sides, 320 by 201 does not.
        QCOMPARE(poster.width() * 10, poster.height() * 16);
    }
    for (const QString &rarity : Skin::rarities())
        QVERIFY2(rarities.contains(rarity), qPrintable(rarity));
    QCOMPARE(others, 1);
    QVERIFY(QFileInfo(previewPageURL().toLocalFile()).isFile());
}

// Every caller, on any thread, gets the one list read on first use.
void TestSkin::catalogIsReadOnce()
{
    // A plain array never moves its elements, so the references that the threads capture stay
    // valid.
    const QList<Skin> *seen[8] = {};
    std::vector<std::thread> threads;
    for (auto &slot : seen)
        threads.emplace_back([&slot] { slot = &Skin::catalog(); });
    // The joins must come before the slots are read, and a std::thread destroyed while still
    // joinable would end the program.
    for (auto &thread : threads)
        thread.join();
    for (const QList<Skin> *list : seen)
        QCOMPARE(list, &Skin::catalog());
    QVERIFY(!Skin::catalog().isEmpty());
}

QTEST_GUILESS_MAIN(TestSkin)
#include "tst_skin.moc"
