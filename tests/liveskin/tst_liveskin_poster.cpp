// The live preview where no web view can start (here: the web engine's helper process is not
// where it should be: the test sets QTWEBENGINEPROCESS_PATH to a missing file). Starting
// Qt WebEngine then would end the whole process; the view shows the skin's poster instead and
// never starts the web engine.
#include "app/liveskin/liveskinweb.h"
#include "app/skins/skin.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

class TestLiveSkinPoster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void posterInstead()
    {
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("QTWEBENGINEPROCESS_PATH")));
        QVERIFY(!LiveSkinWeb::webViewCanStart());
        const QString id = Skin::catalog().value(0).id;
        QVERIFY(!id.isEmpty());
        const QUrl poster = Skin::posterURL(id);
        QVERIFY(QFileInfo(poster.toLocalFile()).isFile());

        QQuickView view;
        view.engine()->addImportPath(QStringLiteral(LUMAVESPER_QML_DIR));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Lumavesper.LiveSkin\n"
                          "LiveSkinView { width: 200; height: 120 }",
                          QUrl(QStringLiteral("qrc:/poster.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("skinId"), id}, {QStringLiteral("posterUrl"), poster}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, root);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(root->property("live").toBool(), false);
        auto *image = root->findChild<QQuickItem *>(QStringLiteral("liveSkinPoster"));
        QVERIFY(image);
        QVERIFY(image->isVisible());
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("source").toUrl(), poster);
        // No web view was made.
        const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
        for (const QQuickItem *item : items)
            QVERIFY2(!QByteArray(item->metaObject()->className()).contains("WebEngine"),
                     item->metaObject()->className());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestLiveSkinPoster test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_liveskin_poster.moc"
