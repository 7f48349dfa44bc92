#include "app/liveskin/liveskinweb.h"
#include "app/skins/skin.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <QQuickWindow>
#include <QSGRendererInterface>

// Built twice, into folders beside which the app's folder has no extension bundle at all
// (LUMAVESPER_NO_BUNDLE) or a bundle without the preview page: no page is loaded, nothing is
// run, and the preview stays black.
class TestLiveSkinMissing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bundle();
    void noLoad();
};

void TestLiveSkinMissing::bundle()
{
#ifdef LUMAVESPER_NO_BUNDLE
    QVERIFY(extensionBundleURL().isEmpty());
    QVERIFY(Skin::posterURL("abc").isEmpty());
    QVERIFY(Skin::catalog().isEmpty());
#else
    QVERIFY(QFileInfo(extensionBundleURL().toLocalFile()).isDir());
    QVERIFY(!QFileInfo::exists(previewPageURL().toLocalFile()));
    QVERIFY(!Skin::catalog().isEmpty());
#endif
    QVERIFY(LiveSkinWeb::pageUrl().isEmpty());
}

void TestLiveSkinMissing::noLoad()
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral(LUMAVESPER_QML_DIR));
    view.setColor(Qt::white);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Lumavesper.LiveSkin\n"
                      "LiveSkinView { width: 200; height: 120; skinId: \"night-sky\" }",
                      QUrl(QStringLiteral("qrc:/missing.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    view.setContent(QUrl(), nullptr, root);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *web = root->property("web").value<QQuickItem *>();
    QVERIFY(web);
    auto *webView = web->property("webView").value<QQuickItem *>();
    QVERIFY(webView);
    QVERIFY(webView->property("url").toUrl().isEmpty());
    // Give a load, were one started, time to report.
    QTest::qWait(1500);
    QCOMPARE(webView->property("loading").toBool(), false);
    QCOMPARE(webView->property("loadProgress").toInt(), 0);
    QVERIFY(webView->property("url").toUrl().isEmpty());
    QCOMPARE(web->property("ready").toBool(), false);
    QVERIFY(!webView->isVisible());
    const QImage shot = view.grabWindow();
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
}

int main(int argc, char *argv[])
{
    // As the app starts: GL context sharing set up front, Qt WebEngine itself left to this
    // library, which registers its scheme as it is loaded.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestLiveSkinMissing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_liveskin_missing.moc"
