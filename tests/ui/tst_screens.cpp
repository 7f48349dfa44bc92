/*
 * Drives the app's main window through synthetic clicks and key presses and checks what the QML
 * screens, the session and the local service then report. One service serves the whole run, while
 * the stored record and the service's faults are reset before each test and the window is closed
 * after it. A test that needs an account writes it to the record first and opens the window
 * afterwards, so the session starts signed in. Screens are reached by object name and read through
 * their properties. Many checks poll, because replies, bindings and layout settle only while the
 * event loop runs.
 */
#include "app/session/browserinfo.h"
#include "app/session/safari.h"
#include "app/session/session.h"
#include "app/ui/fonts.h"
#include "app/ui/screens/settings/settingsstate.h"
#include "app/ui/screens/signin/signinstate.h"
#include "app/ui/windowmemory.h"
#include "platform/keychain/memorykeychain.h"
#include "tests/support/appwindow.h"
#include "tests/ui/uitest.h"
#include "tests/ui/uiwindow.h"
#include "tests/session/sessionwait.h"

#include <QAccessible>
#include <QDir>
#include <QMutex>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQmlComponent>
#include <QQuickGraphicsConfiguration>
#include <QQuickItemGrabResult>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

// The QML modules are linked in statically. Without these references the linker may drop the
// plugins, and the imports of the modules would then fail at run time.
Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

// Clicks through the real screens in a real window against the local service. With
// LUMAVESPER_SHOTS_DIR set, each screen is also saved there as a PNG.
class TestScreens : public QObject, public AppWindowFixture
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;

    static bool shown(QQuickItem *item) { return UiWindow::shown(item); }

    void click(QQuickItem *item) { UiWindow::click(m_window, item); }

    // Key clicks go to the window, which hands them to the item with focus, so the field must hold
    // the focus before the first character. The text is added to what the field already contains.
    // A failed check returns from this helper only: the calling test is marked as failed but runs
    // on.
    void type(QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        QTRY_VERIFY(shown(field));
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        // Only Latin-1 text can be typed this way: toLatin1() gives 0 for any other character.
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    void shot(const QString &name)
    {
        // Returning here, before the wait below, keeps ordinary runs from paying 450 ms for each
        // picture.
        const QString dir = qEnvironmentVariable("LUMAVESPER_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(450); // let fades and the sheet's entrance settle before the picture
        QDir().mkpath(dir);
        // The pictures are for looking at. Nothing compares them, and the result of saving is not
        // checked.
        m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    void waitForTabs()
    {
        // The session changes first and the screens follow through their bindings, so the waits go
        // in that order. The last one needs the welcome view to be gone from the window, not
        // merely hidden behind the tabs.
        QTRY_VERIFY(m_session->signedIn());
        QTRY_VERIFY(shown(find("homeView")));
        QTRY_VERIFY(!find("welcomeView"));
    }

    void waitForWelcome()
    {
        // The reverse of waitForTabs(): signed out, the welcome view on show, and the home view
        // gone.
        QTRY_VERIFY(!m_session->signedIn());
        QTRY_VERIFY(shown(find("welcomeView")));
        QTRY_VERIFY(!find("homeView"));
    }

    void signInWithRealToken(const QString &email)
    {
        // The service itself issues the token, so requests made with it later, such as the account
        // deletion, are accepted like those of a user who signed in by code. Call this before
        // openWindow(); it only prepares the record and does not touch a session that is already
        // running.
        const QString token = UiTest::tokenFor(*m_service, email);
        QVERIFY(!token.isEmpty());
        UiTest::signInRecord(token, email);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Shared by all the tests. If the check on the next line fails, QtTest runs none of them.
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
        // The help alert starts the browser first; here that is a command that does nothing.
        qputenv("LUMAVESPER_BROWSER", "true");
        // Set here so that a value from the caller's environment does not count:
        // cancelAndEscapeCloseTheSheet() waits for the welcome preview to be animating.
        qputenv("LUMAVESPER_REDUCE_MOTION", "0");
    }

    // Runs before each data row as well as before each plain test. The warning filter has to be
    // set here and not in initTestCase(), because QtTest clears such filters at the end of each
    // test function.
    void init()
    {
        // A QML error anywhere on the screens fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // The record and the shared service outlive a single test. A fault left by a test that
        // stopped half-way would otherwise hit the next one.
        UiTest::freshRecord();
        m_service->clearFaults();
    }

    // QtTest calls this after a failed or skipped test too, so the tests can return early without
    // closing the window themselves.
    void cleanup() { closeWindow(); }

    void windowLimits()
    {
        // This test is signed out, so the window opens on the welcome screen, whose button is used
        // below to measure the column.
        openWindow();
        QCOMPARE(m_window->width(), 560);
        QCOMPARE(m_window->height(), 760);
        QCOMPARE(m_window->minimumSize(), QSize(480, 640));
        shot("welcome-560x760");
        // Resizing is a request to the platform, so the new width is awaited before the layout
        // inside is measured.
        m_window->resize(1200, 900);
        QTRY_COMPARE(m_window->width(), 1200);
        // The welcome column stays 520 points wide, centred.
        QQuickItem *button = find("getStartedButton");
        // The layout follows the window in a later pass, hence the polling here. Once the width
        // has settled, the left edge can be compared directly: (1200 - 520) / 2 = 340.
        QTRY_COMPARE(qRound(button->width()), 520);
        QCOMPARE(qRound(button->mapToScene(QPointF(0, 0)).x()), (1200 - 520) / 2);
        shot("welcome-1200x900");
        // Narrower than 520 plus the margins: the full width less 24 points on each side.
        m_window->resize(480, 640);
        QTRY_COMPARE(m_window->width(), 480);
        // 480 - 48 = 432, below the cap of 520. The cap starts to apply at 520 + 48 = 568 points,
        // so the opening width of 560 is still on the full-width side.
        QTRY_COMPARE(qRound(button->width()), 480 - 48);
        QCOMPARE(qRound(button->mapToScene(QPointF(0, 0)).x()), 24);
        shot("welcome-480x640");
    }

    void signInThroughTheSheet()
    {
        // Follows one address through the whole sign-in: the e-mail step, a wrong code, then the
        // right one. The tests that only need an account use signInWithRealToken() instead.
        openWindow();
        QVERIFY(shown(find("welcomeView")));
        click(find("getStartedButton"));
        QQuickItem *email = find("emailField");
        QTRY_VERIFY(shown(email));
        QTRY_VERIFY(email->hasActiveFocus());
        QQuickItem *send = find("sendCodeButton");
        // With nothing typed the button must be disabled and look it, at half opacity. Both change
        // together once there is an address.
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->opacity(), 0.5);
        shot("signin-email");

        // The spaces and capitals are deliberate. The subtitle must show the address trimmed but
        // with its capitals, while the service files the code under the lower-case form and the
        // session ends up with that form as well.
        type(email, "  Pat@Example.com");
        QTRY_VERIFY(send->isEnabled());
        QCOMPARE(send->opacity(), 1.0);
        click(send);
        auto *state = find<SignInState>("signInState");
        QVERIFY(state);
        // The step moves on only after the service has answered, so it is awaited. The code field
        // gets the focus without a click.
        QTRY_COMPARE(state->step(), SignInState::Step::Code);
        QQuickItem *code = find("codeField");
        QTRY_VERIFY(code && code->hasActiveFocus());
        QCOMPARE(find("signInSubtitle")->property("text").toString(),
                 QString("We sent a code to Pat@Example.com. It can take a minute, and sometimes "
                         "lands in Promotions or Spam."));
        // Only the fixed start of the label is compared, not the time that follows it.
        QVERIFY(find("resendButton")->property("text").toString().startsWith("Resend in "));
        QVERIFY(!find("resendButton")->isEnabled());
        shot("signin-code");

        // A wrong code: the service's text, an empty field, still the code step.
        const QString right = m_service->lastCode("pat@example.com");
        // An empty code would mean that the service sent none to this address, and the steps below
        // would then test nothing.
        QVERIFY(!right.isEmpty());
        // The wrong code is picked so that it cannot match by chance: if the service issued
        // 000000, 111111 is typed, otherwise 000000.
        type(code, right == "000000" ? "111111" : "000000");
        QTRY_VERIFY(shown(find("signInError")));
        QCOMPARE(find("signInErrorText")->property("text").toString(),
                 QString::fromUtf8("That code isn’t right. Check the e-mail and try again."));
        // The field has to be empty before the next attempt, because type() appends. Were the six
        // wrong digits still there, the right code would land behind them.
        QTRY_COMPARE(code->property("text").toString(), QString());
        QCOMPARE(state->step(), SignInState::Step::Code);
        shot("signin-error");

        // No button is pressed after the code: typing its last digit is enough to submit it.
        type(code, right);
        waitForTabs();
        QCOMPARE(m_session->email(), QString("pat@example.com"));
        QVERIFY(shown(find("mainTabBar")));
        QCOMPARE(find("setupCount")->property("text").toString(), QString("0/2"));
        shot("home-0of2");
    }

    void cancelAndEscapeCloseTheSheet()
    {
        // The preview is checked three times, moving before the sheet opens, still while it is
        // open and moving again after it closes, so an animation that never stops or never resumes
        // is caught.
        openWindow();
        QQuickItem *preview = find("welcomePreview");
        QTRY_VERIFY(preview->property("animating").toBool());
        click(find("getStartedButton"));
        QTRY_VERIFY(shown(find("emailField")));
        // Covered by the sheet, the preview holds still.
        QTRY_VERIFY(!preview->property("animating").toBool());
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Closing destroys the sheet's contents, so the field can no longer be found. The sheet
        // object itself stays and is merely invisible, which the next line checks.
        QTRY_VERIFY(!find("emailField"));
        QVERIFY(!find<QObject>("signInSheet")->property("visible").toBool());
        QCOMPARE(find("welcomeView")->property("signingIn").toBool(), false);
        QTRY_VERIFY(preview->property("animating").toBool());
        // It opens again fresh.
        click(find("getStartedButton"));
        QTRY_VERIFY(shown(find("emailField")));
        // The field was destroyed on closing, so this is a new one and must start empty.
        QCOMPARE(find("emailField")->property("text").toString(), QString());
    }

    void homeChecklistCounts_data()
    {
        // Each row says which of the two marks the record carries and what Home must then show.
        // With only extSeen the count is 1/2; with onChart as well it is 2/2, and the title and
        // hero text change with it.
        QTest::addColumn<bool>("extSeen");
        QTest::addColumn<bool>("onChart");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hero");
        QTest::newRow("1of2") << true << false << "1/2"
                              << "Set up your browser"
                              << "Your skins live in your browser.";
        QTest::newRow("2of2") << true << true << "2/2"
                              << "All set"
                              << "Your skin is live in your browser.";
    }
    void homeChecklistCounts()
    {
        QFETCH(bool, extSeen);
        QFETCH(bool, onChart);
        QFETCH(QString, count);
        QFETCH(QString, title);
        QFETCH(QString, hero);
        signInWithRealToken(QStringLiteral("quin-%1@example.com").arg(QTest::currentDataTag()));
        // Added to the signed-in record before the window opens, so the marks are part of what the
        // session loads and the count is right from the start. A mark that is not set is left out,
        // not written as zero.
        UiTest::writeRecord([&](SharedState::Record &r) {
            if (extSeen)
                r.insert("extSeenAt", SharedState::nowMs());
            if (onChart)
                r.insert("extOnChartAt", SharedState::nowMs());
        });
        openWindow();
        // Launch with an account: the tabs come straight up.
        QVERIFY(!find("welcomeView"));
        waitForTabs();
        QCOMPARE(find("setupCount")->property("text").toString(), count);
        QCOMPARE(find("setupTitle")->property("text").toString(), title);
        QCOMPARE(find("heroTitle")->property("text").toString(), hero);
        shot(QStringLiteral("home-") + QTest::currentDataTag());
        if (QByteArray(QTest::currentDataTag()) == "2of2") {
            QObject *scroll = find<QObject>("homeScroll");
            // Scrolls near the end for the picture. With contents 1400 high in a window 760 high,
            // contentY becomes 1400 - 760 + 60 = 700.
            scroll->setProperty(
                "contentY", scroll->property("contentHeight").toReal() - m_window->height() + 60);
            shot("home-links");
            // Back to the top, so that the step header clicked below is in view again.
            scroll->setProperty("contentY", 0);
        }

        // A header click opens that step alone.
        click(find("stepHeader1"));
        // Both bodies are checked: opening one step must close the other.
        QTRY_VERIFY(find("stepBody1")->isVisible());
        QTRY_VERIFY(!find("stepBody2")->isVisible());
    }

    void tabsAreBuiltOnFirstVisitAndKnowWhenShown()
    {
        signInWithRealToken("tab@example.com");
        openWindow();
        waitForTabs();
        auto *skins = find<QQuickItem>("skinsTab");
        auto *workshop = find<QQuickItem>("workshopTab");
        QVERIFY(skins && workshop);
        // The tab objects exist from the start, but their item stays null until the page has been
        // built.
        QVERIFY(!skins->property("item").value<QObject *>());
        QVERIFY(!workshop->property("item").value<QObject *>());

        auto *bar = find<QQuickItem>("mainTabBar");
        QVERIFY(bar);
        // The index is set directly, not by a click, since the subject here is when pages get
        // built and not how the bar is operated.
        bar->setProperty("currentIndex", 1);
        QTRY_VERIFY(skins->property("item").value<QObject *>());
        // Kept to compare identities later: the same pointer after leaving the tab proves that the
        // page, and any state in it, survived.
        QObject *page = skins->property("item").value<QObject *>();
        QVERIFY(page->property("active").toBool());
        // Visiting one tab must not build the other.
        QVERIFY(!workshop->property("item").value<QObject *>());

        bar->setProperty("currentIndex", 0);
        QTRY_VERIFY(!page->property("active").toBool());
        QCOMPARE(skins->property("item").value<QObject *>(), page); // kept, not rebuilt
        // property() returns a null QVariant for a name that does not exist, and that reads as
        // false. Without this check a renamed property could pass for an inactive page in the last
        // line of this test.
        QVERIFY(!find("homeView")->property("active").isNull());
        QVERIFY(find("homeView")->property("active").toBool());
        bar->setProperty("currentIndex", 1);
        QTRY_VERIFY(page->property("active").toBool());
        QVERIFY(!find("homeView")->property("active").toBool());
    }

    // Home builds what its first frame does not show (the cards below the fold, the closed
    // Settings sheet, the collapsed second setup step's body) right after that frame; a window
    // tall enough to show cards has them in it, and the open first step's body is in it at any
    // size. Then both have every card, in the column's order.
    void homeBuildsWhatItDoesNotShowAfterTheFirstFrame_data()
    {
        // The tall row moves the fold: at 1150 points two tip cards fit and must be in the first
        // frame, while at 760 none is required there. linksCard is in neither list of the tall
        // row, so either outcome is accepted.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("inFirstFrame");
        QTest::addColumn<QStringList>("notInFirstFrame");
        QTest::newRow("560x760") << QSize(560, 760) << QStringList{"stepBody1"}
                                 << QStringList{"linksCard", "settingsSheet", "stepBody2"};
        QTest::newRow("1400x1150")
            << QSize(1400, 1150) << QStringList{"browserTipCard", "darkThemeTipCard", "stepBody1"}
            << QStringList{"settingsSheet", "stepBody2"};
    }
    void homeBuildsWhatItDoesNotShowAfterTheFirstFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, inFirstFrame);
        QFETCH(QStringList, notInFirstFrame);
        signInWithRealToken("fold@example.com");
        // Opened at that size from the start, as a remembered window is.
        {
            // A bare window of the wanted size stands in for an earlier run. It has to be saved
            // before the main window is loaded, because loading is when the remembered size is
            // applied; the size check after loading confirms it.
            QWindow frame;
            frame.setGeometry(QRect(QPoint(0, 0), size));
            frame.show();
            (new WindowMemory(&frame))->save();
        }
        // Put together by hand instead of through openWindow(), so that the handler below can be
        // connected straight after loading, with no wait in between, and sees the first frame.
        m_session = std::make_unique<Session>();
        LVTest::wait(m_session->loaded());
        m_engine = Startup::createEngine();
        m_window = Startup::loadMainWindow(*m_engine, *m_session, true);
        QVERIFY(m_window);
        QCOMPARE(m_window->size(), size);

        const QStringList parts{"browserTipCard", "darkThemeTipCard", "linksCard",
                                "settingsSheet",  "stepBody1",        "stepBody2"};
        // What is in the scene when the first frame is handed over for drawing (the GUI thread
        // waits meanwhile).
        struct FirstFrame {
            // With a threaded render loop the handler runs on the render thread while the test
            // reads from the GUI thread, so both take this lock.
            QMutex mutex;
            bool taken = false;
            QStringList built;
        };
        // Shared with the handler, which holds its own reference and may be called for later
        // frames after this function has returned.
        auto first = std::make_shared<FirstFrame>();
        QQuickWindow *window = m_window;
        // The connection must be direct. A queued one would run on the GUI thread some time after
        // the frame, when the parts left for later may already exist.
        connect(
            m_window, &QQuickWindow::beforeSynchronizing, m_window,
            [first, window, parts] {
            const QMutexLocker lock(&first->mutex);
            // exchange() returns the old value: false on the first frame, which goes on, and true
            // on later ones, which leave at once. The list therefore stays as the first frame
            // found it.
            if (std::exchange(first->taken, true))
                return;
            for (const QString &name : parts) {
                // A card that the settling layout dropped again is out of the scene.
                QObject *part = UiWindow::find<QObject>(window, name);
                // The settings sheet may not be an item; such a part counts as built as soon as it
                // exists. An item counts only if it belongs to this window, since one taken out of
                // the scene can still be found by name.
                const auto *item = qobject_cast<QQuickItem *>(part);
                if (part && (!item || item->window() == window))
                    first->built << name;
            }
            },
            Qt::DirectConnection);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // QTRY_VERIFY evaluates the whole lambda again on each try, so the lock is held only for
        // the moment of reading and never while waiting.
        QTRY_VERIFY([&] {
            const QMutexLocker lock(&first->mutex);
            return first->taken;
        }());
        QStringList built;
        {
            const QMutexLocker lock(&first->mutex);
            built = first->built;
        }
        for (const QString &name : inFirstFrame)
            QVERIFY2(built.contains(name), qPrintable(name));
        // The other half of the check: without it, building everything up front would pass as
        // well.
        for (const QString &name : notInFirstFrame)
            QVERIFY2(!built.contains(name), qPrintable(name));

        for (const QString &name : parts)
            QTRY_VERIFY2(find<QObject>(name), qPrintable(name));
        // Built ahead of its first use, but it must not open by itself.
        QVERIFY(!find<QObject>("settingsSheet")->property("visible").toBool());
        const QQuickItem *setup = find("setupTitle");
        QVERIFY(setup);
        // Starting from the setup title, each card must lie lower than the one before it. Cards
        // built late could otherwise be put at the end of the column in the order of their
        // creation.
        qreal above = setup->mapToScene(QPointF(0, 0)).y();
        for (const QString &name :
             {u"browserTipCard"_qs, u"darkThemeTipCard"_qs, u"linksCard"_qs}) {
            // Polled, as the column may still be settling. The position is read again on the next
            // line, so the following card is compared with the settled value.
            QTRY_VERIFY2(find(name)->mapToScene(QPointF(0, 0)).y() > above, qPrintable(name));
            above = find(name)->mapToScene(QPointF(0, 0)).y();
        }
    }

    // A setup step's lines mark bold words as **words**. Each line draws exactly as a Markdown
    // text of it would, and shows any other markup character as written; assistive tools get
    // the line without the marks.
    void setupStepLinesDrawAsWritten_data()
    {
        QTest::addColumn<QString>("line");
        // The text format given to the reference item, a Qt::TextFormat passed as an int.
        QTest::addColumn<int>("referenceFormat");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("lines"); // at least, in the narrowest window
        const QString plain = QStringLiteral("Add the Lumavesper extension to Test Browser.");
        QTest::newRow("plain") << plain << int(Qt::MarkdownText) << plain << plain << 1;
        const QString bold = QStringLiteral("Click **Open Settings** below (or about:addons).");
        QTest::newRow("bold") << bold << int(Qt::MarkdownText) << bold
                              << "Click Open Settings below (or about:addons)." << 1;
        const QString wrapping = QStringLiteral(
            "Choose **Always Allow on This Website**. Your skin appears behind the candles, on "
            "every chart you open in **Test Browser** from now on.");
        QTest::newRow("bold words, wrapping")
            << wrapping << int(Qt::MarkdownText) << wrapping
            << "Choose Always Allow on This Website. Your skin appears behind the candles, on "
               "every chart you open in Test Browser from now on."
            << 2;
        // The reference is plain text here, because a Markdown text would interpret the tag and
        // the entity. The line has to come out character for character, for the eye and for
        // assistive tools alike.
        const QString markup = QStringLiteral("Open <b>A & B</b> &amp; > C.");
        QTest::newRow("markup characters") << markup << int(Qt::PlainText) << markup << markup << 1;
    }
    void setupStepLinesDrawAsWritten()
    {
        QFETCH(QString, line);
        QFETCH(int, referenceFormat);
        QFETCH(QString, reference);
        QFETCH(QString, spoken);
        QFETCH(int, lines);
        signInWithRealToken("lines@example.com");
        // The narrowest window allowed, so that the long row really wraps; its minimum of 2 lines
        // is checked further down.
        openWindow(QSize(480, 640));
        waitForTabs();
        QQuickItem *header = find("stepHeader1");
        QVERIFY(header);
        // The header's parent is the step that holds the lines. Replacing its list swaps the
        // step's real text for the one line under test.
        header->parentItem()->setProperty("lines", QStringList{line});
        // The items of the old lines wait for deferred deletion and carry the same object names.
        // Deleting them now keeps find() from returning an old stepLine1_1.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Within this function the name hides the shown() helper. The width is awaited because the
        // reference below copies it.
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = find("stepLine1_1")) && shown->width() > 0);
        // Laid out: a frame drawn after the new line exists. Counted from before the request,
        // which is repeated: under load a compositor's frame callback can come late, and Qt
        // draws nothing until it does.
        QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
        // Up to 75 requests of 200 ms each, so it gives up after about 15 seconds and returns
        // false. A frame that arrives during any of the waits ends the loop.
        const auto frameDrawn = [&] {
            const qsizetype before = drawn.count();
            for (int i = 0; i < 75 && drawn.count() == before; ++i) {
                m_window->update();
                drawn.wait(200);
            }
            return drawn.count() > before;
        };
        QVERIFY(frameDrawn());
        // A second line would mean that the step still shows its earlier list.
        QVERIFY(!find("stepLine1_2"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), spoken);

        // The reference is a bare LeadText from the app's own module, made in the same engine, so
        // it gets the same type style as the step's line.
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick\nimport Lumavesper.Ui\nLeadText { wrapMode: Text.Wrap }",
                          QUrl());
        // The test owns this object: setParentItem() only places it in the scene and does not pass
        // on ownership. It is destroyed when the function ends, before cleanup() closes the
        // window.
        std::unique_ptr<QObject> made(component.create());
        auto *text = qobject_cast<QQuickItem *>(made.get());
        QVERIFY2(text, qPrintable(component.errorString()));
        text->setParentItem(m_window->contentItem());
        // The same width makes both texts wrap at the same places, without which the images could
        // not match.
        text->setWidth(shown->width());
        text->setProperty("textFormat", referenceFormat);
        text->setProperty("text", reference);
        // Another frame, so that the reference is laid out as well before either item is grabbed.
        QVERIFY(frameDrawn());
        QVERIFY(shown->property("lineCount").toInt() >= lines);

        // The same pixels: each drawn on its own, at the same size.
        const auto grab = [](QQuickItem *item) {
            // Grabbing renders the item by itself, so it does not matter that the reference lies
            // on top of the page. The image arrives with a later frame, which is why the ready
            // signal is awaited.
            const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
            if (!result)
                return QImage();
            QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
            if (!ready.wait(5000))
                return QImage();
            // One common format for both, so that the comparison is between pixels and not between
            // ways of storing them.
            return result->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QImage expected = grab(text);
        const QImage actual = grab(shown);
        // Two failed grabs would give two null images, which compare as equal. This check keeps
        // that from passing.
        QVERIFY(!expected.isNull());
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // The window tells the desktop which desktop entry it belongs to: on Wayland the toplevel's
    // app id, as the compositor logged it, is the entry's name.
    void appIdMatchesTheDesktopEntry()
    {
        // The name and the installed entry are checked on all platforms; only the part after the
        // skip needs Wayland.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.lumavesper.app"));
        QVERIFY(QFileInfo::exists(
            QStringLiteral(LUMAVESPER_SOURCE_DIR "/data/com.lumavesper.app.desktop")));
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("the app id is a Wayland notion; the Wayland run checks it");
        openWindow();
        QFile log(qEnvironmentVariable("LUMAVESPER_WAYLAND_LOG"));
        // The compositor may create the file late and goes on writing to it. Each try therefore
        // opens it if that has not worked yet, then reads it again from the beginning.
        QTRY_VERIFY([&log] {
            if (!log.isOpen() && !log.open(QIODevice::ReadOnly))
                return false;
            log.seek(0);
            return log.readAll().contains("set_app_id(\"com.lumavesper.app\")");
        }());
    }

    // The window is drawn without a depth buffer (set up as the app's start-up sets it, before
    // any window), and the screens still draw: the scene graph's first frame comes.
    void drawnWithoutADepthBuffer()
    {
        // Setting the variable once the window exists would be too late, so it is checked first.
        // The two checks after opening show that it took effect, in the scene graph's settings and
        // in the requested surface format.
        QCOMPARE(qgetenv("QSG_NO_DEPTH_BUFFER"), QByteArray("1"));
        openWindow();
        QVERIFY(!m_window->graphicsConfiguration().isDepthBufferEnabledFor2D());
        QCOMPARE(m_window->requestedFormat().depthBufferSize(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        bool swapped = false;
        connect(m_window, &QQuickWindow::frameSwapped, this, [&swapped] { swapped = true; });
        // The first frame may already have been shown before the connection was made, so another
        // one is requested.
        m_window->update();
        QTRY_VERIFY(swapped);
    }
    // The platform's answer on threaded GL, asked on the start-up thread before the window
    // exists, is the one the window's scene graph goes by: it draws on a thread of its own
    // exactly when the platform allows it.
    void drawsOnARenderThreadWhenThePlatformAllows()
    {
        // The variable forces a render loop whatever the platform answers, so the comparison below
        // would mean nothing.
        if (qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
            QSKIP("the render loop is chosen by QSG_RENDER_LOOP here");
        openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Written on the thread that draws, which may outlive this function by a frame.
        auto offGuiThread = std::make_shared<std::atomic<int>>(-1);
        QThread *gui = QThread::currentThread();
        // A direct connection runs the handler on the thread that emits the signal, which is the
        // one to identify. The value is -1 until a frame has been rendered, then 1 for a separate
        // thread or 0 for the GUI thread.
        connect(
            m_window, &QQuickWindow::afterRendering, m_window,
            [offGuiThread, gui] { *offGuiThread = QThread::currentThread() != gui ? 1 : 0; },
            Qt::DirectConnection);
        m_window->update();
        QTRY_VERIFY(*offGuiThread != -1);
        // Compared for equality, so both mistakes are caught: no render thread although the
        // platform allows one, and one although it does not.
        QCOMPARE(*offGuiThread == 1, QOpenGLContext::supportsThreadedOpenGL());
    }
    void homeIsKeyboardReachable()
    {
        signInWithRealToken("vic@example.com");
        openWindow();
        waitForTabs();
        // Tab presses reach the controls only if the window can have the keyboard. Without it the
        // test would fail for reasons that have nothing to do with Home.
        if (!UiWindow::keyboardReaches(m_window))
            QSKIP("no window has the keyboard here (a compositor without a seat)");
        QStringList names;
        // More presses than there are names to find, so the focus may pass other controls or come
        // round again. Order and repeats do not matter, but after each press some item must have
        // the focus.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            QVERIFY(focused);
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(focused))
                names << a->text(QAccessible::Name);
        }
        // These are the names that assistive tools read out, not object names, so a control
        // without a proper accessible name fails here too.
        for (const char *name :
             {"Home", "Skins", "Workshop", "Account and settings", "Open TradingView",
              "Turn on Lumavesper in your browser", "Open Browser Settings",
              "Allow it on TradingView", "On your computer too", "Community", "Guides"}) {
            QVERIFY2(names.contains(QLatin1String(name)), name);
        }
    }

    void welcomeAndSignInAreKeyboardReachable()
    {
        openWindow();
        if (!UiWindow::keyboardReaches(m_window))
            QSKIP("no window has the keyboard here (a compositor without a seat)");
        // Unlike the loop for Home, this one passes over a press that leaves no item focused and
        // simply collects fewer names.
        auto focusNames = [this](int presses) {
            QStringList names;
            for (int i = 0; i < presses; ++i) {
                QTest::keyClick(m_window, Qt::Key_Tab);
                if (QQuickItem *focused = m_window->activeFocusItem()) {
                    if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(focused))
                        names << a->text(QAccessible::Name);
                }
            }
            return names;
        };
        const QStringList welcome = focusNames(6);
        for (const char *name : {"Get started", "Terms", "Privacy Policy"})
            QVERIFY2(welcome.contains(QLatin1String(name)), name);
        // Space on the focused button opens the sheet; its controls are reachable too.
        find("getStartedButton")->forceActiveFocus();
        // Opened by key, so that the way from the welcome screen into the sheet works without a
        // mouse.
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(shown(find("emailField")));
        const QStringList sheet = focusNames(8);
        for (const char *name : {"Cancel", "Email", "Terms", "Privacy Policy"})
            QVERIFY2(sheet.contains(QLatin1String(name)), name);
    }

    void checklistTicksWhenTheRecordChanges()
    {
        signInWithRealToken("ray@example.com");
        openWindow();
        waitForTabs();
        // The reload shortcuts below are key presses and need the keyboard as well.
        if (!UiWindow::keyboardReaches(m_window))
            QSKIP("no window has the keyboard here (a compositor without a seat)");
        QCOMPARE(find("setupCount")->property("text").toString(), QString("0/2"));
        QTRY_VERIFY(find("stepBody1")->isVisible());
        // Written to the stored record directly, as something outside this window would do it. The
        // count is expected to follow once the shortcut has been pressed.
        UiTest::writeRecord(
            [](SharedState::Record &r) { r.insert("extSeenAt", SharedState::nowMs()); });
        // Ctrl+R re-reads the record.
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(find("setupCount")->property("text").toString(), QString("1/2"));
        // The step that became done stays open.
        QVERIFY(find("stepBody1")->isVisible());
        // The second mark is picked up with F5, so both shortcuts are covered: 0/2, then 1/2 by
        // Ctrl+R, then 2/2.
        UiTest::writeRecord(
            [](SharedState::Record &r) { r.insert("extOnChartAt", SharedState::nowMs()); });
        QTest::keyClick(m_window, Qt::Key_F5);
        QTRY_COMPARE(find("setupCount")->property("text").toString(), QString("2/2"));
    }

    void settingsSignOut()
    {
        signInWithRealToken("sam@example.com");
        openWindow();
        waitForTabs();
        click(find("accountButton"));
        QTRY_VERIFY(shown(find("emailRow")));
        QCOMPARE(find("emailRow")->property("value").toString(), QString("sam@example.com"));
        shot("settings");

        // Keyboard focus stays inside the sheet.
        QQuickItem *sheetItem = find("settingsView");
        // Twelve presses, to go past the sheet's last control and see that the focus does not move
        // on to the page behind it. isAncestorOf() is false for the item itself, hence the
        // separate comparison with the sheet.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            QQuickItem *focused = m_window->activeFocusItem();
            QVERIFY(focused);
            QVERIFY2(focused == sheetItem || sheetItem->isAncestorOf(focused),
                     "focus left the sheet");
        }

        click(find("signOutRow"));
        // The row only asks; the sign-out happens when the button in the alert is pressed.
        QTRY_VERIFY(shown(find("alertButton:Sign out")));
        shot("settings-signout-confirm");
        click(find("alertButton:Sign out"));
        waitForWelcome();
        // Read back from the store and not from the session: with the account left in the record,
        // the next start would be signed in again.
        QVERIFY(!SharedState::load().contains("account"));
    }

    void settingsEscapeAndDone()
    {
        // Two ways of closing Settings, Escape and the Done button. Each must remove the view, and
        // neither may end the session, which the last line checks.
        signInWithRealToken("tia@example.com");
        openWindow();
        waitForTabs();
        click(find("accountButton"));
        QTRY_VERIFY(shown(find("emailRow")));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find("settingsView"));
        click(find("accountButton"));
        QTRY_VERIFY(shown(find("emailRow")));
        QCOMPARE(find("sheetTrailingButton")->property("text").toString(), QString("Done"));
        click(find("sheetTrailingButton"));
        QTRY_VERIFY(!find("settingsView"));
        QVERIFY(m_session->signedIn());
    }

    void helpAlertIsAModalDialogOfTheApp()
    {
        openWindow();
        // Checked once the window is open and before the help is requested, as the request relies
        // on a presenter to show the alert.
        QVERIFY(Safari::hasAlertPresenter());
        bool closed = false;
        // The call returns a task that finishes when the alert is dismissed. The flag shows that
        // it is still pending while the alert is up and done after OK.
        QCoro::connect(Safari::showEnableHelp(QStringLiteral("No browser answered.")), this,
                       [&closed] { closed = true; });
        QTRY_VERIFY(shown(find("alertButton:OK")));
        QObject *alert = find<QObject>("helpAlert");
        QVERIFY(alert);
        // The expected texts come from the same source as the app's, so the wording can change
        // without touching this test. The reason passed in above must be part of the message.
        const BrowserInfo words;
        QCOMPARE(alert->property("title").toString(), words.enableHelpTitle());
        QCOMPARE(alert->property("message").toString(),
                 words.enableHelpBody(QStringLiteral("No browser answered.")));
        QVERIFY(alert->property("modal").toBool());
        shot("help-alert");
        QVERIFY(!closed);
        click(find("alertButton:OK"));
        QTRY_VERIFY(closed);
    }

    void aWriteGivenUpOnIsSaid_data()
    {
        // A null title marks an operation whose failure must stay silent: nobody asked for the
        // background refresh, so no alert may appear for it.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("title");
        QTest::newRow("sign-out") << int(Session::RecordWrite::SignOut)
                                  << "Sign-out didn’t finish. Try again.";
        QTest::newRow("pick") << int(Session::RecordWrite::SendPick)
                              << "The skin wasn’t sent. Try again.";
        QTest::newRow("background refresh")
            << int(Session::RecordWrite::AccountRefresh) << QString();
    }
    void aWriteGivenUpOnIsSaid()
    {
        QFETCH(int, operation);
        QFETCH(QString, title);
        signInWithRealToken("wes@example.com");
        openWindow();
        // The signal is emitted by hand, so the test covers what the window does with the report
        // and does not have to hold the lock until the retries run out.
        waitForTabs();
        // What the session reports once its retries for the record lock ran out.
        Q_EMIT m_session->recordWriteFailed(Session::RecordWrite(operation));
        if (title.isNull()) {
            // The absence of an alert cannot be awaited, so it gets 300 ms to appear. After that,
            // either the alert does not exist or its button is not on show.
            QTest::qWait(300);
            QVERIFY(!find("writeFailedAlert") || !shown(find("alertButton:OK")));
            return;
        }
        QTRY_VERIFY(shown(find("alertButton:OK")));
        QObject *alert = find<QObject>("writeFailedAlert");
        QVERIFY(alert);
        QCOMPARE(alert->property("title").toString(), title);
        QVERIFY(!alert->property("message").toString().isEmpty());
        // Escape must dismiss the alert just as its button does.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(find("alertButton:OK")));
    }

    // A keyring locked at start reads as signed out: the welcome screen says so and offers to
    // open it (the session also asks at once); once it is open, the line goes.
    void welcomeOffersToUnlockALockedKeyring()
    {
        // The session is given a record whose load failed because the keyring was locked, so it
        // starts in that state without reading the store first.
        m_session = std::make_unique<Session>(
            SharedState::Record::failedLoad(KeychainStatus::InteractionNotAllowed));
        QVERIFY(m_session->storeLocked());
        m_engine = Startup::createEngine();
        m_window = Startup::loadMainWindow(*m_engine, *m_session);
        QVERIFY(m_window);
        QQuickItem *unlock = find("unlockKeyringButton");
        QVERIFY(unlock);
        QVERIFY(unlock->isVisible());
        // Both labels are right: the session's own request to unlock may already be under way when
        // the text is read.
        QVERIFY(unlock->property("text").toString() == QStringLiteral("Unlock")
                || unlock->property("text").toString() == QStringLiteral("Unlocking…"));
        // The test never presses the button. The request that the session makes by itself opens
        // the keyring, and the button then goes away.
        QTRY_VERIFY(!m_session->storeLocked());
        QTRY_VERIFY(!find("unlockKeyringButton"));
        QVERIFY(find("getStartedButton")->isVisible());
    }

    // A pick the locked keyring refused: the alert names the lock and offers to open it.
    void aPickOnALockedKeyringOffersUnlock_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(480, 640);
        QTest::newRow("large") << QSize(1400, 1150);
    }
    void aPickOnALockedKeyringOffersUnlock()
    {
        QFETCH(QSize, size);
        signInWithRealToken("lin@example.com");
        openWindow();
        waitForTabs();
        m_window->resize(size);
        auto keychain = std::dynamic_pointer_cast<MemoryKeychain>(SharedState::keychain());
        QVERIFY(keychain);
        // Scripted only once the tabs are up, so that the start goes through normally and the
        // refusal meets the pick.
        keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        // Waits for the pick to finish, so the locked state can be checked directly on the next
        // line.
        LVTest::wait(m_session->sendPick(QStringLiteral("scene"), QStringLiteral("aurora")));
        QVERIFY(m_session->storeLocked());
        QTRY_VERIFY(shown(find("alertButton:Unlock")));
        // An alert that offers Unlock must also leave a way out without unlocking.
        QVERIFY(shown(find("alertButton:Cancel")));
        QObject *alert = find<QObject>("writeFailedAlert");
        QVERIFY(alert);
        QCOMPARE(alert->property("title").toString(),
                 QStringLiteral("The skin wasn’t sent. Try again."));
        QCOMPARE(alert->property("message").toString(),
                 QStringLiteral("Your keyring is locked. Unlock it, then try again."));
        shot(QStringLiteral("pick-locked-alert-%1x%2").arg(size.width()).arg(size.height()));
        // By keyboard: the focus starts on Cancel; Shift+Tab reaches Unlock.
        QTest::keyClick(m_window, Qt::Key_Backtab);
        QTRY_VERIFY(m_window->activeFocusItem());
        QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("alertButton:Unlock"));
        // Space presses the focused button, so the unlocking is done without the mouse as well.
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(!shown(find("alertButton:Unlock")));
        // The in-memory store opens at once; the session reads it again.
        QTRY_VERIFY(!m_session->storeLocked());
        // Being locked for a while must not cost the user the account: after the second read the
        // session is still signed in.
        QVERIFY(m_session->signedIn());
    }

    void deleteFailsThenSucceeds()
    {
        signInWithRealToken("uma@example.com");
        openWindow();
        waitForTabs();
        click(find("accountButton"));
        QTRY_VERIFY(shown(find("deleteRow")));

        // Only DELETE requests to this path fail. The delay of 1500 ms keeps the request in flight
        // long enough for the busy checks and for the 450 ms that shot() waits when pictures are
        // taken.
        LocalService::Fault fault;
        fault.status = 500;
        fault.body = R"({"error":"Deleting is paused for maintenance."})";
        fault.method = "DELETE";
        fault.delayMs = 1500;
        m_service->setFault("/api/account/me", fault);
        // Below the Browsers section: brought into view as Tab would.
        find("deleteRow")->forceActiveFocus(Qt::TabFocusReason);
        // A click goes to a place in the window, so the row has to be scrolled into view first.
        QTRY_VERIFY(UiWindow::inView(find("deleteRow")));
        click(find("deleteRow"));
        QTRY_VERIFY(shown(find("alertButton:Delete account")));
        QTRY_VERIFY(m_window->activeFocusItem());
        // The focus starts on Cancel, so pressing Space or Enter by reflex does not delete the
        // account.
        QCOMPARE(m_window->activeFocusItem()->objectName(), QString("alertButton:Cancel"));
        shot("settings-delete-alert");
        click(find("alertButton:Delete account"));
        // In flight: the spinner instead of the label, and no second press.
        QTRY_VERIFY(!find("deleteRow")->isEnabled());
        QVERIFY(find("deleteRow")->property("busy").toBool());
        shot("settings-deleting");
        QTRY_VERIFY(shown(find("deleteError")));
        // The text is the one from the fault's body: the service's own words reach the user in
        // place of a general message.
        QCOMPARE(find("deleteError")->property("text").toString(),
                 QString("Deleting is paused for maintenance."));
        // After a failure the row can be pressed again and the account is still there, which the
        // second attempt below depends on.
        QTRY_VERIFY(find("deleteRow")->isEnabled());
        QVERIFY(m_session->signedIn());
        shot("settings-delete-error");

        // With the fault gone the same steps reach the real service, and the confirmation is asked
        // for again.
        m_service->clearFaults();
        click(find("deleteRow"));
        QTRY_VERIFY(shown(find("alertButton:Delete account")));
        click(find("alertButton:Delete account"));
        waitForWelcome();
        // Ending on the welcome screen alone could also be a plain sign-out. The service's last
        // request shows that the deletion was really sent.
        QCOMPARE(m_service->lastRequest()->method, QString("DELETE"));
    }
};

// Supplies the program's entry point for this test class. The include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file, so its generated code has to be compiled in here.
LUMAVESPER_UI_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
