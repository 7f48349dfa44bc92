/*
 * Loads small QML snippets into one real window and checks the sizes and pixels that result, and
 * queries the icon and font helpers directly. The view is created once and shared. Tests that need
 * an item get it from load(), check for null, and delete it when done. Any warning fails the
 * running test.
 */
#include "app/ui/fonts.h"
#include "tests/ui/uitest.h"
#include "app/ui/controls/symbolicon.h"

#include <QFile>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// Static QML plugins have to be imported by name, or the engine cannot resolve their modules at
// run time.
Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

// The shared look: icons for every symbol name, the bundled display font, the button styles'
// sizes and the wordmark's geometry, in a real window.
class TestTheme : public QObject
{
    Q_OBJECT

    QQuickView *m_view = nullptr;

    // Builds the snippet under the two imports and shows it in the shared view. Returns null if it
    // does not compile or its root is not an item. setParentItem() sets only the visual parent, so
    // the caller owns the item and deletes it.
    QQuickItem *load(const QByteArray &qml)
    {
        m_view->setSource(QUrl());
        QQmlComponent component(m_view->engine());
        component.setData("import QtQuick\nimport Lumavesper.Ui\n" + qml, QUrl());
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            return nullptr;
        item->setParentItem(m_view->contentItem());
        return item;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_view = new QQuickView;
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->resize(400, 300);
        m_view->show();
        // Pixels are grabbed later, which needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }
    void cleanupTestCase() { delete m_view; }
    // Qt Test drops these patterns after each test function, so they are set here and not once in
    // initTestCase(). The pattern matches every message, so a QML binding error fails the test
    // too.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everySymbolHasAnIcon()
    {
        const QStringList names = SymbolIcon::symbolNames();
        for (const char *name :
             {"house", "paintpalette", "person.3", "safari", "checkmark", "chevron.down",
              "arrow.up.right", "laptopcomputer", "bubble.left.and.bubble.right", "book",
              "person.crop.circle", "cursorarrow.click.2", "moon.stars.fill",
              "exclamationmark.circle", "photo.on.rectangle.angled", "checkmark.circle.fill",
              "heart", "heart.fill", "flag"}) {
            QVERIFY2(names.contains(QLatin1String(name)), name);
            QVERIFY2(!SymbolIcon::iconPath(QLatin1String(name)).isEmpty(), name);
        }
        QVERIFY(SymbolIcon::iconPath("no.such.symbol").isEmpty());
        // The other direction: the list above must be known names, and every known name must lead
        // to a file that exists.
        for (const QString &name : names)
            QVERIFY2(QFile::exists(SymbolIcon::iconPath(name)), qPrintable(name));
    }

    void tinting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filled");
        QTest::newRow("outline") << "heart" << false;
        QTest::newRow("filled") << "heart.fill" << true;
        QTest::newRow("filled moon") << "moon.stars.fill" << true;
    }
    void tinting()
    {
        QFETCH(QString, name);
        QFETCH(bool, filled);
        // The three channels a4, 6c and ff must come out as "#a46cff", and the width as "2.5". No
        // currentColor may remain, since that would leave a part untinted.
        const QByteArray svg = SymbolIcon::tintedSvg(name, QColor(0xa4, 0x6c, 0xff), 2.5);
        QVERIFY(svg.contains("stroke=\"#a46cff\""));
        QVERIFY(!svg.contains("currentColor"));
        QVERIFY(svg.contains("stroke-width=\"2.5\""));
        // The tint appears as a fill for the filled symbols only; "heart" must have it as stroke
        // alone.
        QCOMPARE(svg.contains("fill=\"#a46cff\""), filled);
    }

    void iconDrawsInItsColour()
    {
        QQuickItem *icon = load("SymbolIcon { name: \"house\"; size: 48; color: \"#ff0000\" }");
        QVERIFY(icon);
        QCOMPARE(icon->width(), 48.0);
        QTRY_VERIFY(QTest::qWaitForWindowExposed(m_view));
        const QImage frame = m_view->grabWindow();
        bool red = false;
        // The icon sits at the window's origin, so its 48 by 48 square is searched. The window's
        // default white also has a red above 200; the limit on green is what tells the icon from
        // the background.
        for (int y = 0; y < 48 && !red; ++y)
            for (int x = 0; x < 48 && !red; ++x)
                red = frame.pixelColor(x, y).red() > 200 && frame.pixelColor(x, y).green() < 60;
        QVERIFY(red);
        delete icon;
    }

    void displayFontIsRegistered()
    {
        QVERIFY(QFontDatabase::families().contains("Unbounded"));
        QVERIFY(QFontDatabase::styles("Unbounded").size() >= 2);
    }

    void holoButtonKeepsItsSizeWhileLoading()
    {
        QQuickItem *button = load("HoloButton { width: 300; text: \"Email me a code\" }");
        QVERIFY(button);
        // Taken before loading is set, so the later comparison catches a change in width as well
        // as height.
        const QSizeF rest(button->width(), button->height());
        QCOMPARE(rest.height(), 54.0);
        button->setProperty("loading", true);
        QCOMPARE(QSizeF(button->width(), button->height()), rest);
        delete button;
    }

    void ghostButtonHeight()
    {
        QQuickItem *button = load("GhostButton { width: 300; text: \"Open Safari Settings\" }");
        QVERIFY(button);
        QCOMPARE(button->height(), 50.0);
        delete button;
    }

    void wordmarkGeometry()
    {
        QQuickItem *mark = load("Wordmark { size: 20 }");
        QVERIFY(mark);
        // The test relies on child order: the first child is the 26 by 26 part and the second is
        // what follows it.
        const QList<QQuickItem *> parts = mark->childItems();
        QVERIFY(parts.size() >= 2);
        QCOMPARE(parts.at(0)->width(), 26.0);
        QCOMPARE(parts.at(0)->height(), 26.0);
        // The gap is measured from the laid-out positions: with the first part at x 0 and 26 wide,
        // the second must start at 34. The spacing property is then checked against the same 8.
        QCOMPARE(parts.at(1)->x() - (parts.at(0)->x() + parts.at(0)->width()), 8.0);
        QCOMPARE(mark->property("spacing").toReal(), 8.0);
        delete mark;
    }
};

LUMAVESPER_UI_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
