// Posters through the poster provider: each Image shows its own file, the first visit fetches
// them from the media origin, a second visit (a new engine, as after a restart) draws them from
// the disk cache without asking the network, and no request to the media origin carries an
// account or a cookie.
#include "app/skins/posternetwork.h"
#include "tests/support/localservice.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three posters of three sizes, so a mix-up shows.
const QStringList kPosters{u"neon-tide.jpg"_qs, u"vertical-aurora.jpg"_qs,
                           u"ultraviolet-wide.jpg"_qs};

} // namespace

// All tests share one local service and work with their own temporary cache folders, so what one
// test has cached cannot spare another its requests.
class TestVideoPosterNetwork : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole run. Its request log keeps growing, so tests that count requests
    // subtract the number from before.
    std::unique_ptr<LocalService> m_service;

    [[nodiscard]] int posterRequests() const
    {
        int n = 0;
        // The comparison adds 0 or 1. A target counts only when it ends in .jpg, so one with a
        // query after the name would not.
        for (const auto &r : m_service->mediaRequests())
            n += r.target.endsWith(u".jpg");
        return n;
    }

    // Loads every poster in Image items of a fresh engine; true once all are ready.
    [[nodiscard]] bool visit(const QString &cacheDirectory)
    {
        // The engine is declared first and so destroyed last, after the component and the items
        // that use it.
        QQmlEngine engine;
        // The engine takes ownership of the provider, so it is not deleted here. Each visit gets a
        // new one, and only the folder on disk carries over from one visit to the next.
        engine.addImageProvider(u"poster"_qs, new PosterImageProvider(cacheDirectory));
        QStringList urls;
        for (const QString &name : kPosters)
            urls << PosterImageProvider::sourceFor(m_service->origin() + u"/media/"_qs + name)
                        .toString();
        QQmlComponent component(&engine);
        // The count is a binding that is evaluated again when an image changes its status. While
        // the Repeater is still filling, itemAt() can give null, which the condition skips.
        component.setData(R"(
            import QtQuick
            Item {
                required property var urls
                readonly property int ready: {
                    let n = 0
                    for (let i = 0; i < images.count; ++i) {
                        const image = images.itemAt(i)
                        if (image && image.status === Image.Ready)
                            ++n
                    }
                    return n
                }
                function sizeOf(i) { return images.itemAt(i).sourceSize }
                Repeater {
                    id: images
                    model: parent.urls
                    // Not from the in-process pixmap store: every visit goes through the engine's network.
                    Image { required property string modelData; source: modelData; asynchronous: true; cache: false }
                }
            })",
                          QUrl());
        // A required property must have its value when the object is created. Without the
        // addresses creation would fail, and the null result is reported below.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"urls"_qs, urls}}));
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        // Runs the event loop while it polls, which the asynchronous images need to finish. An
        // image that fails never counts as ready, so a single failure shows as false after the
        // full 20 seconds.
        if (!QTest::qWaitFor([&] { return root->property("ready").toInt() == kPosters.size(); },
                             20000))
            return false;
        // Each shows its own file (sizes differ between the posters).
        for (int i = 0; i < kPosters.size(); ++i) {
            // An untyped QML function takes and returns QVariant, so both the argument and the
            // result are wrapped in one.
            QVariant size;
            QMetaObject::invokeMethod(root.get(), "sizeOf", Q_RETURN_ARG(QVariant, size),
                                      Q_ARG(QVariant, i));
            // The service's own copy of the poster on disk serves as the reference.
            const QImage file(
                QStringLiteral(LUMAVESPER_BIN_DIR "/../share/lumavesper-devservice/media/")
                + kPosters[i]);
            // The Image sets no sourceSize, so reading it gives the real size of the loaded
            // picture. Two posters swapped between items would therefore show up here.
            if (size.toSize() != file.size()) {
                qWarning() << kPosters[i] << size.toSize() << file.size();
                return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard folders to test locations, so that the run does not touch the user's
        // real cache. It comes before anything asks for a cache path.
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->isRunning());
    }

    void cacheFolderIsTheXdgOne()
    {
        const QString folder = PosterImageProvider::defaultCacheDirectory();
        QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        QVERIFY(folder.endsWith(u"/posters"));
    }

    void secondVisitAsksNothing()
    {
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        // Requests made by earlier tests are already in the log, so the later counts are taken as
        // differences from this number.
        const int before = posterRequests();
        QVERIFY(visit(cache.path()));
        const int firstVisit = posterRequests() - before;
        // Exactly one request per poster: a repeated fetch fails as much as a missing one.
        QCOMPARE(firstVisit, kPosters.size());

        // Same folder but new engine and provider. The count may not rise, so the pictures must
        // come from disk.
        QVERIFY(visit(cache.path()));
        QCOMPARE(posterRequests() - before, firstVisit);

        // Another cache folder: the network again.
        QTemporaryDir other;
        // An empty folder brings the requests back, 3 + 3 = 6 in all. That shows it was the
        // folder, and not something kept in the process, that saved them on the second visit.
        QVERIFY(visit(other.path()));
        QCOMPARE(posterRequests() - before, 2 * firstVisit);
    }

    void onlyWebURLsLoad_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("https") << u"https://media.test/a.jpg"_qs << true;
        // Nothing is fetched in this test, so the host and port need not answer. An empty result
        // stands for a refused address.
        QTest::newRow("http") << u"http://127.0.0.1:9/a.jpg"_qs << true;
        QTest::newRow("local file") << u"file:///etc/hostname"_qs << false;
        QTest::newRow("resource") << u"qrc:/x.png"_qs << false;
        QTest::newRow("relative") << u"a.jpg"_qs << false;
    }
    void onlyWebURLsLoad()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QCOMPARE(!PosterImageProvider::sourceFor(url).isEmpty(), loads);
    }

    void tileOptions_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("valid");
        // The fields are the corner radius, the edge width and the colour as six hex digits
        // without a hash sign. A fourth field may follow, and "all" is the one word accepted
        // there.
        QTest::newRow("radius, edge, colour") << u"tile=16,1,22212e"_qs << true;
        // Zero is a valid edge width, while a negative radius is refused further down.
        QTest::newRow("no edge") << u"tile=32,0,000000"_qs << true;
        QTest::newRow("other option") << u"size=16"_qs << false;
        QTest::newRow("two fields") << u"tile=16,1"_qs << false;
        QTest::newRow("named colour") << u"tile=16,1,red"_qs << false;
        QTest::newRow("negative radius") << u"tile=-1,1,22212e"_qs << false;
        QTest::newRow("not a number") << u"tile=a,1,22212e"_qs << false;
        QTest::newRow("all corners") << u"tile=16,0,000000,all"_qs << true;
        QTest::newRow("other corners") << u"tile=16,0,000000,top"_qs << false;
        QTest::newRow("five fields") << u"tile=16,0,000000,all,all"_qs << false;
    }
    void tileOptions()
    {
        QFETCH(QString, query);
        QFETCH(bool, valid);
        QCOMPARE(PosterImageProvider::tileOf(query).has_value(), valid);
    }

    // Cropped to fill exactly the tile, rounded at the top (or at all four corners), edged inside
    // its top and sides (and bottom, with all four).
    void bakedTile_data()
    {
        QTest::addColumn<bool>("allCorners");
        QTest::newRow("top corners") << false;
        QTest::newRow("all corners") << true;
    }
    void bakedTile()
    {
        QFETCH(bool, allCorners);
        // The poster is 16:9 and the tile 16:10, so filling it means cropping the sides: scaled to
        // a height of 125 the poster is about 222 wide, and some 22 columns go. One flat colour
        // keeps scaling from changing the values checked below.
        QImage poster(640, 360, QImage::Format_RGB32);
        poster.fill(QColor(200, 40, 40));
        const QColor edge(0x22, 0x21, 0x2e);
        // The options are in the order of the query: radius 16, edge width 1, edge colour, then
        // whether the lower corners are rounded too.
        const QImage tile =
            PosterImageProvider::bakeTile(poster, {200, 125}, {16, 1, edge, allCorners});
        QCOMPARE(tile.size(), QSize(200, 125));
        QVERIFY(tile.hasAlphaChannel());
        // On the diagonal a radius of 16 starts the shape about 4.7 pixels in from the corner, so
        // (2, 2) and its mirror image at 199 - 2 = 197 lie wholly outside and must be clear.
        for (const QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(2, 2), QPoint(197, 2)})
            QCOMPARE(qAlpha(tile.pixel(p)), 0);
        // The middle of the top row and of the left column, away from the arcs, where the edge has
        // its plain colour.
        for (const QPoint p : {QPoint(100, 0), QPoint(0, 62)})
            QCOMPARE(QColor(tile.pixel(p)), edge);
        // (100, 1) is directly below the top edge and already shows the poster, so the edge is
        // exactly one pixel wide.
        for (const QPoint p : {QPoint(100, 62), QPoint(100, 1)})
            QCOMPARE(QColor(tile.pixel(p)), QColor(200, 40, 40));
        const QList<QPoint> lowerCorners{QPoint(0, 124), QPoint(199, 124), QPoint(2, 122),
                                         QPoint(197, 122)};
        // The same four points, mirrored to the bottom, tell the two modes apart: clear with all
        // corners rounded, fully opaque otherwise.
        for (const QPoint p : lowerCorners) {
            if (allCorners)
                QCOMPARE(qAlpha(tile.pixel(p)), 0);
            else
                QCOMPARE(qAlpha(tile.pixel(p)), 255);
        }
        if (allCorners) {
            // The bottom edge is one pixel wide as well: row 124 has the edge colour and row 123
            // the poster.
            QCOMPARE(QColor(tile.pixel(100, 124)), edge);
            QCOMPARE(QColor(tile.pixel(100, 123)), QColor(200, 40, 40));
        } else {
            // With only the top rounded, the side edges run down to the last row, but no line
            // closes the bottom: one pixel further in, that row shows the poster.
            QCOMPARE(QColor(tile.pixel(0, 124)), edge);
            QCOMPARE(QColor(tile.pixel(199, 124)), edge);
            QCOMPARE(QColor(tile.pixel(1, 124)), QColor(200, 40, 40));
            QCOMPARE(QColor(tile.pixel(198, 124)), QColor(200, 40, 40));
        }
    }

    // The extension bundle's own posters load from disk as rounded tiles; no other local file
    // does, whatever its path says.
    void bundledPosters_data()
    {
        const QString posters = QStringLiteral(
            LUMAVESPER_BIN_DIR
            "/../lib/lumavesper/PlugIns/Lumavesper Extension.appex/Contents/Resources/posters");
        // Sorted by name, so the same poster is picked on each run. For an empty folder value(0)
        // gives an empty string, where first() would assert.
        const QString first =
            QDir(posters).entryList({u"*.jpg"_qs}, QDir::Files, QDir::Name).value(0);
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("bundled poster")
            << QUrl::fromLocalFile(posters + u'/' + first).toString() << true;
        // This path leaves the folder and comes back, so it still names a bundled poster. The row
        // below uses the same step to end up outside, and must be refused.
        QTest::newRow("through ..")
            << QUrl::fromLocalFile(posters + u"/../posters/"_qs + first).toString() << true;
        QTest::newRow("outside the folder")
            << QUrl::fromLocalFile(posters + u"/../catalog.json"_qs).toString() << false;
        // A real poster that the service can deliver, so it is refused for where it lies and not
        // for what it contains.
        QTest::newRow("service poster file")
            << QUrl::fromLocalFile(
                   QStringLiteral(LUMAVESPER_BIN_DIR "/../share/lumavesper-devservice/media/")
                   + kPosters[0])
                   .toString()
            << false;
        QTest::newRow("missing") << QUrl::fromLocalFile(posters + u"/none.jpg"_qs).toString()
                                 << false;
        QTest::newRow("resource") << u"qrc:/x.png"_qs << false;
    }
    void bundledPosters()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QTemporaryDir cache;
        QQmlEngine engine;
        engine.addImageProvider(u"poster"_qs, new PosterImageProvider(cache.path()));
        // Put together by hand, because sourceFor() gives an empty result for file addresses. The
        // address is percent-encoded as a whole, so its slashes stay part of a single id, and the
        // tile query follows unencoded.
        const QString source = u"image://poster/"_qs
            + QString::fromLatin1(QUrl::toPercentEncoding(url)) + u"?tile=16,0,000000,all"_qs;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Image { asynchronous: true; cache: false; sourceSize.width: 200; sourceSize.height: 125 })",
                          QUrl());
        // The source is set at creation together with the size, so the first request already knows
        // how large the tile should be.
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({{u"source"_qs, source}}));
        QVERIFY(image);
        // Ready (1) or Error (3).
        QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() % 2 == 1, 20000);
        // The wait above ends on an odd status because Null is 0 and Loading is 2. Which of the
        // two final states was reached is decided here.
        QCOMPARE(image->property("status").toInt(), loads ? 1 : 3);
        if (loads)
            QCOMPARE(image->property("implicitWidth").toReal(), 200.0);
    }

    // A tile source is answered with the baked picture at exactly the size asked for.
    void tileThroughTheProvider()
    {
        QTemporaryDir cache;
        QQmlEngine engine;
        engine.addImageProvider(u"poster"_qs, new PosterImageProvider(cache.path()));
        // The tile options are added as text behind the finished address, so the same poster can
        // be asked for with or without them.
        const QString source =
            PosterImageProvider::sourceFor(m_service->origin() + u"/media/"_qs + kPosters[0])
                .toString()
            + u"?tile=16,1,22212e"_qs;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Image { asynchronous: true; cache: false; sourceSize.width: 200; sourceSize.height: 125 })",
                          QUrl());
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({{u"source"_qs, source}}));
        QVERIFY(image);
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 20000); // Ready
        // The baked size is reported here, not that of the poster, so the item has nothing left to
        // scale.
        QCOMPARE(image->property("sourceSize").toSize(), QSize(200, 125));
        QCOMPARE(image->property("implicitWidth").toReal(), 200.0);
        QCOMPARE(image->property("implicitHeight").toReal(), 125.0);

        // Without a size to bake to, the tile is refused rather than drawn wrong.
        std::unique_ptr<QObject> unsized(component.createWithInitialProperties(
            {{u"source"_qs, source}, {u"sourceSize"_qs, QSize()}}));
        // The invalid QSize given at creation takes the place of the 200 by 125 written in the
        // component. The item itself is still created; the refusal shows only in its status.
        QVERIFY(unsized);
        QTRY_COMPARE_WITH_TIMEOUT(unsized->property("status").toInt(), 3, 20000); // Error
    }

    void nothingPrivateGoesToTheMediaOrigin()
    {
        QTemporaryDir cache;
        // The new, empty cache folder forces real requests. With a filled one there might be no
        // headers to look at.
        QVERIFY(visit(cache.path()));
        const auto requests = m_service->mediaRequests();
        QVERIFY(!requests.isEmpty());
        for (const auto &r : requests) {
            for (const auto &[name, value] : r.headers) {
                // HTTP header names are case-insensitive, so they are lowered before they are
                // compared.
                const QString n = name.toLower();
                // The product name is looked for anywhere in a header's name, while the cookie and
                // authorization headers must match whole. Only names are tested, and a failure
                // prints the name without its value.
                QVERIFY2(!n.contains(u"lumavesper") && n != u"cookie" && n != u"authorization",
                         qPrintable(name));
            }
        }
    }
};

// Written out instead of using a macro, so the application is a QGuiApplication whichever other Qt
// modules are linked. It must exist before the tests create their engines. The result of qExec()
// is 0 when everything passed and becomes the exit code.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestVideoPosterNetwork test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videoposternetwork.moc"
