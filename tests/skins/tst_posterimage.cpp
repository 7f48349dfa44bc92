/*
 * Builds PosterImage items from inline QML in one shared window, grabs the window and compares
 * single pixels with the colours a correct crop, reload or fallback must give. Pictures are
 * written to a temporary directory by write(), turned into items by poster() and sampled by
 * centre(). initTestCase() has to expose the window first, because every check reads rendered
 * output. Each test owns its item and so clears it from the shared scene when it ends.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

// Links the statically built QML module into the test, so that the import inside poster() can
// resolve.
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

// PosterImage: fills and crops, reads the file afresh each time it is built, and shows the
// raised fill for anything it cannot read.
class TestPosterImage : public QObject
{
    Q_OBJECT

    QQuickView m_view;
    QTemporaryDir m_dir;

    // The caller owns the returned item: setParentItem() only places it in the scene. It is null
    // when the QML fails to compile or create.
    QQuickItem *poster(const QUrl &url)
    {
        QQmlComponent component(m_view.engine());
        component.setData(
            "import QtQuick\nimport Lumavesper.Skins\nPosterImage { width: 100; height: 100 }",
            QUrl(QStringLiteral("qrc:/poster.qml")));
        auto *item =
            qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"url", url}}));
        if (item)
            item->setParentItem(m_view.contentItem());
        return item;
    }

    QColor centre(QQuickItem *item, QPointF at = {50, 50})
    {
        // The grab is in device pixels while the item's coordinates are logical: at a ratio of 2
        // the default point (50, 50) is read at (100, 100).
        const QImage shot = m_view.grabWindow();
        const QPointF p = item->mapToScene(at) * m_view.devicePixelRatio();
        return shot.pixelColor(p.toPoint());
    }

    // A 2 : 1 picture: green outer quarters around a centre half of the given colour.
    QString write(const QString &name, QColor middle, const char *format = "PNG")
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::green);
        // The temporary painter ends with this statement, so the image is complete before it is
        // saved.
        QPainter(&image).fillRect(50, 0, 100, 100, middle);
        QString path = m_dir.filePath(name);
        image.save(path, format);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view.resize(100, 100);
        m_view.setColor(Qt::white);
        m_view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_view));
    }

    void fillsAndCrops()
    {
        std::unique_ptr<QQuickItem> item(poster(QUrl::fromLocalFile(write("crop.png", Qt::red))));
        QVERIFY(item);
        QTRY_VERIFY(item->property("loaded").toBool());
        // Scaled to the full height, the green quarters fall outside the square.
        QCOMPARE(centre(item.get(), {3, 50}), QColor(Qt::red));
        // At full height the square shows source columns 50 to 149, so x = 96 reads column 146,
        // still red. Squeezed to the full width it would read column 192, which is green.
        QCOMPARE(centre(item.get(), {96, 50}), QColor(Qt::red));
        QCOMPARE(centre(item.get(), {50, 3}), QColor(Qt::red));
    }

    void readsAfresh()
    {
        const QString path = write("fresh.png", Qt::red);
        std::unique_ptr<QQuickItem> first(poster(QUrl::fromLocalFile(path)));
        QTRY_VERIFY(first->property("loaded").toBool());
        QCOMPARE(centre(first.get()), QColor(Qt::red));
        first.reset();
        // Same path, new content: a picture cached under its URL would still be red.
        write("fresh.png", Qt::blue);
        std::unique_ptr<QQuickItem> second(poster(QUrl::fromLocalFile(path)));
        QTRY_VERIFY(second->property("loaded").toBool());
        QCOMPARE(centre(second.get()), QColor(Qt::blue));
    }

    void fallback_data()
    {
        QTest::addColumn<QString>("file"); // empty: no URL
        QTest::newRow("no URL") << QString();
        QTest::newRow("missing file") << "missing.jpg";
        QTest::newRow("not an image") << "text.jpg";
    }

    void fallback()
    {
        QFETCH(QString, file);
        QFile text(m_dir.filePath("text.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        const QUrl url = file.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_dir.filePath(file));
        std::unique_ptr<QQuickItem> item(poster(url));
        QVERIFY(item);
        QQuickItem *image = nullptr;
        // The inner image is recognised by having a status property, as its type is not visible
        // here.
        for (QQuickItem *child : item->childItems()) {
            if (child->property("status").isValid())
                image = child;
        }
        QVERIFY(image);
        QTRY_VERIFY(file.isEmpty() || image->property("status").toInt() == 3); // Image.Error
        QVERIFY(!item->property("loaded").toBool());
        // Theme.raised
        const QColor shown = centre(item.get());
        // Compared as 8-bit values (20, 19, 29), since QColor keeps 16 bits per channel and the
        // exact fractions would not equal a colour read from the screen.
        QCOMPARE(shown.rgb(), QColor::fromRgbF(0.078f, 0.075f, 0.114f).rgb());
    }
};

QTEST_MAIN(TestPosterImage)
#include "tst_posterimage.moc"
