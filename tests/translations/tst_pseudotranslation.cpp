// The screens under a pseudo-translation (every text of the .ts wrapped in "[[…]]", built from
// the sources at build time): Home and sign-in show no text that escaped translation or was
// glued from pieces. Pictures of both are saved for a look at clipped layouts.
#include "app/session/session.h"
#include "app/ui/startup.h"
#include "platform/settings.h"
#include "tests/support/appwindow.h"
#include "tests/ui/uitest.h"
#include "tests/session/sessionwait.h"

#include <QAccessible>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

namespace {

// The whole text is one translated text: "[[" ... "]]", brackets balanced, the outer pair
// closing last (an argument that is itself translated nests inside).
bool wrapped(const QString &text)
{
    if (!text.startsWith(QLatin1String("[[")) || !text.endsWith(QLatin1String("]]")))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'[' && text[i + 1] == u'[') {
            ++depth;
            ++i;
        } else if (text[i] == u']' && text[i + 1] == u']') {
            --depth;
            ++i;
            if (depth == 0 && i != text.size() - 1)
                return false;
        }
    }
    return depth == 0;
}

// Not words: counts, symbols, punctuation.
bool noWords(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

bool shown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() < 0.01)
            return false;
    }
    return true;
}

} // namespace

class TestPseudoTranslation : public QObject, public AppWindowFixture
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    void collect(QQuickItem *item, QSet<QQuickItem *> &seen, QList<QQuickItem *> &out) const
    {
        if (!item || seen.contains(item))
            return;
        seen.insert(item);
        out << item;
        for (QQuickItem *child : item->childItems())
            collect(child, seen, out);
        for (QObject *child : item->children()) {
            if (auto *childItem = qobject_cast<QQuickItem *>(child))
                collect(childItem, seen, out);
        }
    }

    [[nodiscard]] QList<QQuickItem *> items() const
    {
        QSet<QQuickItem *> seen;
        QList<QQuickItem *> out;
        collect(m_window->contentItem(), seen, out);
        for (QObject *child : m_window->children()) {
            if (auto *item = qobject_cast<QQuickItem *>(child))
                collect(item, seen, out);
        }
        return out;
    }

    [[nodiscard]] QQuickItem *find(const QString &name) const
    {
        for (QQuickItem *item : items()) {
            if (item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // Every text on screen, as shown and as read out, that is neither a translated text nor a
    // piece of data (the signed-in address, a count) nor the product's name in its wordmark.
    [[nodiscard]] QStringList untranslated(QStringList data) const
    {
        data << QStringLiteral("Lumavesper") << QStringLiteral("Luma") << QStringLiteral("vesper");
        QStringList out;
        const QRectF window(0, 0, m_window->width(), m_window->height());
        for (QQuickItem *item : items()) {
            if (!shown(item) || !item->mapRectToScene(item->boundingRect()).intersects(window))
                continue;
            QStringList texts;
            for (const char *property : {"text", "placeholderText", "title"}) {
                const QVariant value = item->property(property);
                if (value.metaType() == QMetaType::fromType<QString>())
                    texts << value.toString();
            }
            // What an editable field holds was typed, not written by us.
            if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                texts.removeFirst();
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item))
                texts << a->text(QAccessible::Name) << a->text(QAccessible::Description);
            for (const QString &text : std::as_const(texts)) {
                if (text.trimmed().isEmpty() || wrapped(text) || noWords(text)
                    || data.contains(text))
                    continue;
                const QString line = QStringLiteral("%1 (%2)").arg(
                    text, QString::fromLatin1(item->metaObject()->className()));
                if (!out.contains(line))
                    out << line;
            }
        }
        return out;
    }

    void shot(const QString &name)
    {
        QTest::qWait(450); // let fades and the sheet's entrance settle before the picture
        QDir().mkpath(QStringLiteral(LUMAVESPER_SHOTS));
        QVERIFY(m_window->grabWindow().save(QStringLiteral(LUMAVESPER_SHOTS "/") + name
                                            + QStringLiteral(".png")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = UiTest::startService();
        QVERIFY(m_service->isRunning());
        qputenv("LUMAVESPER_BROWSER", "true");
        qputenv("LUMAVESPER_REDUCE_MOTION", "1");
        QVERIFY(Startup::installTranslation(*QCoreApplication::instance(),
                                            QStringLiteral(LUMAVESPER_PSEUDO_QM)));
        // The translation works: a text of the app comes back wrapped.
        QCOMPARE(QCoreApplication::translate("ScreenState", "Something went wrong. Try again."),
                 QStringLiteral("[[Something went wrong. Try again.]]"));
    }

    void init() { UiTest::freshRecord(); }

    void cleanup() { closeWindow(); }

    void signIn()
    {
        openWindow();
        QTRY_VERIFY(find(QStringLiteral("welcomeView"))
                    && shown(find(QStringLiteral("welcomeView"))));
        shot(QStringLiteral("welcome"));
        QStringList left = untranslated({});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));

        QQuickItem *start = find(QStringLiteral("getStartedButton"));
        QVERIFY(start);
        const QPointF centre = start->mapToScene(QPointF(start->width() / 2, start->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(find(QStringLiteral("emailField"))
                    && shown(find(QStringLiteral("emailField"))));
        shot(QStringLiteral("signin"));
        left = untranslated({});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }

    void home()
    {
        const QString email = QStringLiteral("pseudo@example.com");
        const QString token = UiTest::tokenFor(*m_service, email);
        QVERIFY(!token.isEmpty());
        UiTest::signInRecord(token, email);
        openWindow();
        QTRY_VERIFY(find(QStringLiteral("homeView")) && shown(find(QStringLiteral("homeView"))));
        shot(QStringLiteral("home"));
        const QStringList left = untranslated({email, Settings::chartDomain()});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    }
};

LUMAVESPER_UI_TEST_MAIN(TestPseudoTranslation)
#include "tst_pseudotranslation.moc"
