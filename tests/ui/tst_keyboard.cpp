#include "app/session/browserinfo.h"
#include "app/session/safari.h"
#include "app/session/session.h"
#include "app/ui/screens/signin/signinstate.h"
#include "tests/support/appwindow.h"
#include "tests/ui/uitest.h"
#include "tests/ui/uiwindow.h"
#include "tests/session/sessionwait.h"

#include <QAccessible>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(Lumavesper_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Lumavesper_SkinsPlugin)

using UiWindow::shown;

// Runs a helper that checks as it goes, and ends the test where the helper failed.
#define STEP(call) \
    do { \
        call; \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

// The screens by keyboard alone and through the accessibility bus, in a real window against the
// local service: first focus, focus order both ways with a visible ring, scrolling to the focused
// control, Return, Enter and Escape, focus coming back from sheets and alerts, and the press
// action of each kind of control. With LUMAVESPER_SHOTS_DIR set, the focused screens are also
// saved there as PNGs.
class TestKeyboard : public QObject, public AppWindowFixture
{
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;

public Q_SLOTS:
    // Qt.openUrlExternally for http: lands here instead of in a real browser.
    void openUrl(const QUrl &url) { m_opened << url; }

private:
    QString launchedFile() const { return m_dir.filePath(QStringLiteral("launched")); }

    // What the stand-in browser was started with, one argument a line.
    QStringList launched() const
    {
        QFile file(launchedFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    void openApp(QSize size = QSize(560, 760)) { openWindow(size, Wait::Active); }

    QQuickItem *focused() const { return m_window->activeFocusItem(); }

    bool focusIs(const QString &objectName) const
    {
        return focused() && focused()->objectName() == objectName;
    }

    // Which item has the focus, for failure messages.
    QString focusText() const
    {
        QQuickItem *item = focused();
        if (!item)
            return QStringLiteral("no focus");
        return QStringLiteral("focus on %1 \"%2\" (%3)")
            .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                 UiWindow::accessibleName(item));
    }

    static bool isTextField(QQuickItem *item) { return item->inherits("QQuickTextInput"); }

    // Presses Tab (or Shift+Tab) `count` times; after each press the focused control has a
    // name, lies in view and shows its focus ring. The names, in order, go to `names`.
    void walk(bool forward, int count, QStringList &names)
    {
        for (int i = 0; i < count; ++i) {
            if (forward)
                QTest::keyClick(m_window, Qt::Key_Tab);
            else
                QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
            QQuickItem *item = focused();
            QVERIFY(item);
            const QString name = UiWindow::accessibleName(item);
            QVERIFY2(!name.isEmpty(), qPrintable(item->objectName()));
            // A section still unfolding around the item brings it in view as it grows.
            QTRY_VERIFY2(UiWindow::inView(item),
                         qPrintable(name + QStringLiteral(" is out of view")));
            QVERIFY2(isTextField(item) || UiWindow::ringShown(item),
                     qPrintable(name + QStringLiteral(" shows no focus ring")));
            names << name;
        }
    }

    // Tab from the current focus until the control named `name` has it.
    void tabTo(const QString &name, bool forward = true)
    {
        for (int i = 0; i < 20 && UiWindow::accessibleName(focused()) != name; ++i) {
            QStringList ignored;
            walk(forward, 1, ignored);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(UiWindow::accessibleName(focused()), name);
    }

    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("LUMAVESPER_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(450); // let fades and a sheet's entrance settle before the picture
        QDir().mkpath(dir);
        m_window->grabWindow().save(QStringLiteral("%1/keys-%2-%3x%4.png")
                                        .arg(dir, name)
                                        .arg(m_window->width())
                                        .arg(m_window->height()));
    }

    void signInWithRealToken(const QString &email)
    {
        const QString token = UiTest::tokenFor(*m_service, email);
        QVERIFY(!token.isEmpty());
        UiTest::signInRecord(token, email);
    }

    void openHome(const QString &email, QSize size = QSize(560, 760))
    {
        STEP(signInWithRealToken(email));
        STEP(openApp(size));
        QTRY_VERIFY(shown(find("homeView")));
        QTRY_VERIFY2(focusIs("heroChartButton"), qPrintable(focusText()));
    }

    void openSettings(const QString &email, QSize size = QSize(560, 760))
    {
        STEP(openHome(email, size));
        find("accountButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(find("settingsView")));
        QTRY_VERIFY2(focusIs("sheetTrailingButton"), qPrintable(focusText()));
    }

    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    // The smallest window and a large one.
    static void sizes()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("480x640") << QSize(480, 640);
        QTest::newRow("1400x1150") << QSize(1400, 1150);
    }

    QUrl serviceUrl(const QString &path) const { return QUrl(m_service->origin() + path); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_service = UiTest::startService();
        QVERIFY2(m_service->isRunning(), "the local service did not start");
        // The browser that runs the extension: a stand-in of the Chromium family (by its name)
        // that notes what it was started with.
        const QString browser = m_dir.filePath(QStringLiteral("chromium"));
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n")
                         .arg(launchedFile())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("LUMAVESPER_BROWSER", browser.toUtf8());
        qputenv("LUMAVESPER_REDUCE_MOTION", "0");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    void init()
    {
        // A QML error anywhere on the screens fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        UiTest::freshRecord();
        m_service->clearFaults();
        m_opened.clear();
        QFile::remove(launchedFile());
    }

    void cleanup() { closeWindow(); }

    void welcomeFirstFocusAndOrder_data() { sizes(); }
    void welcomeFirstFocusAndOrder()
    {
        QFETCH(QSize, size);
        STEP(openApp(size));
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        QStringList names;
        STEP(walk(true, 3, names));
        QCOMPARE(names, QStringList({"Terms", "Privacy Policy", "Get started"}));
        shot("welcome");
        names.clear();
        STEP(walk(false, 3, names));
        QCOMPARE(names, QStringList({"Privacy Policy", "Terms", "Get started"}));
        // Return on a link opens it.
        STEP(walk(true, 1, names));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_opened, QList<QUrl>{serviceUrl("/terms")});
    }

    void keysOpenAndEscapeClosesTheSignInSheet_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void keysOpenAndEscapeClosesTheSignInSheet()
    {
        QFETCH(int, key);
        STEP(openApp());
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        QStringList names;
        walk(false, 3, names); // round the window once, so the button shows its ring
        QVERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key(key));
        QTRY_VERIFY(shown(find("emailField")));
        QTRY_VERIFY2(focusIs("emailField"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find("emailField"));
        QCOMPARE(find("welcomeView")->property("signingIn").toBool(), false);
        // The focus is back on the button that opened the sheet, ring and all.
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
    }

    void signInByKeyboard_data() { sizes(); }
    void signInByKeyboard()
    {
        QFETCH(QSize, size);
        const QString email = QStringLiteral("pat-%1@example.com").arg(QTest::currentDataTag());
        STEP(openApp(size));
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("emailField"), qPrintable(focusText()));
        // As tall as its content, not the window.
        auto *sheet = find<QObject>("signInSheet");
        QQuickItem *view = find("signInView");
        QTRY_COMPARE(sheet->property("height").toReal(), std::ceil(view->implicitHeight()));
        QVERIFY(sheet->property("height").toReal() < m_window->height() - 100);

        typeText(email);
        QTRY_VERIFY(find("sendCodeButton")->isEnabled());
        QStringList names;
        STEP(walk(true, 5, names));
        QCOMPARE(names,
                 QStringList({"Email me a code", "Terms", "Privacy Policy", "Cancel", "Email"}));
        shot("signin-email");
        names.clear();
        STEP(walk(false, 5, names));
        QCOMPARE(names,
                 QStringList({"Cancel", "Privacy Policy", "Terms", "Email me a code", "Email"}));

        // Return in the field presses the sheet's default button.
        QTest::keyClick(m_window, Qt::Key_Return);
        auto *state = find<SignInState>("signInState");
        QTRY_COMPARE(state->step(), SignInState::Step::Code);
        QTRY_VERIFY2(focusIs("codeField"), qPrintable(focusText()));
        // "Sign in" waits for six digits and the resend button for its countdown: neither is a
        // stop.
        names.clear();
        STEP(walk(true, 5, names));
        QCOMPARE(
            names,
            QStringList({"Use a different email", "Terms", "Privacy Policy", "Cancel", "Code"}));
        STEP(walk(true, 1, names));
        QVERIFY2(focusIs("differentEmailButton"), qPrintable(focusText()));
        shot("signin-code");
        QTest::keyClick(m_window, Qt::Key_Enter);
        QTRY_COMPARE(state->step(), SignInState::Step::Email);
        QTRY_VERIFY2(focusIs("emailField"), qPrintable(focusText()));
        QCOMPARE(focused()->property("text").toString(), email);

        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("codeField"), qPrintable(focusText()));
        typeText(m_service->lastCode(email));
        // Signed in: the tabs come up with their primary control focused.
        QTRY_VERIFY(m_session->signedIn());
        QTRY_VERIFY(shown(find("homeView")));
        QTRY_VERIFY(!find("welcomeView"));
        QTRY_VERIFY2(focusIs("heroChartButton"), qPrintable(focusText()));
    }

    void homeWalkScrollsToTheFocus_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("480x640") << QSize(480, 640) << true;
        QTest::newRow("560x760") << QSize(560, 760) << true;
        // The setup step's line that offers the extension puts the last link just below the fold.
        QTest::newRow("1400x1150") << QSize(1400, 1150) << true;
        QTest::newRow("1400x1300") << QSize(1400, 1300) << false;
    }
    void homeWalkScrollsToTheFocus()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        STEP(openHome(QStringLiteral("hal-%1@example.com").arg(QTest::currentDataTag()), size));
        QObject *scroll = find<QObject>("homeScroll");
        QCOMPARE(scroll->property("contentY").toReal(), 0.0);
        const BrowserInfo words;
        const QStringList order{QStringLiteral("Turn on Lumavesper in %1").arg(words.name()),
                                "Get the extension",
                                words.settingsButton(),
                                "Check the connection",
                                "Allow it on TradingView",
                                "On your computer too",
                                "Community",
                                "Guides",
                                "Home",
                                "Skins",
                                "Workshop",
                                "Account and settings",
                                "Open TradingView"};
        QStringList names;
        STEP(walk(true, 8, names));
        QCOMPARE(names, order.mid(0, 8));
        // Below the fold on a small window: the view followed the focus down.
        QCOMPARE(scroll->property("contentY").toReal() > 0, scrolls);
        shot("home-bottom");
        STEP(walk(true, 5, names));
        QCOMPARE(names, order);
        QCOMPARE(scroll->property("contentY").toReal(), 0.0);
        shot("home-top");

        QStringList back;
        STEP(walk(false, 13, back));
        QStringList reversed = order;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(back, reversed.mid(1) << "Open TradingView");

        // Return on a step's header folds it; its button leaves the tab order.
        STEP(tabTo(order.first()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!find("stepBody1")->isVisible());
        names.clear();
        STEP(walk(true, 1, names));
        QCOMPARE(names, QStringList{"Allow it on TradingView"});
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_VERIFY(find("stepBody2")->isVisible());
        STEP(walk(true, 1, names));
        QCOMPARE(names.last(), QString("Open TradingView"));
        QVERIFY2(focusIs("stepButton2"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Enter);
        QTRY_VERIFY(launched().contains(Safari::chartPageURL()));
        STEP(tabTo("Community"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_opened, QList<QUrl>{serviceUrl("/discord")});
        STEP(tabTo("Skins"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(find("mainTabBar")->property("currentIndex").toInt(), 1);
        // The chosen tab keeps the focus, ring and all, so Tab goes on from the tab bar; Space
        // chooses as Return does.
        QVERIFY2(focusIs("tab:Skins"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
        STEP(walk(false, 1, names));
        QVERIFY2(focusIs("tab:Home"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(find("mainTabBar")->property("currentIndex").toInt(), 0);
        QVERIFY2(focusIs("tab:Home"), qPrintable(focusText()));
        STEP(walk(true, 3, names));
        QCOMPARE(names.last(), QString("Account and settings"));
    }

    void settingsByKeyboard_data() { sizes(); }
    void settingsByKeyboard()
    {
        QFETCH(QSize, size);
        STEP(openSettings(QStringLiteral("sid-%1@example.com").arg(QTest::currentDataTag()), size));
        auto *sheet = find<QObject>("settingsSheet");
        QQuickItem *view = find("settingsView");
        // As tall as its content up to the window less its margins.
        const qreal most = m_window->height() - 48;
        QTRY_COMPARE(sheet->property("height").toReal(),
                     std::min(most, std::ceil(view->implicitHeight())));
        if (size.height() > 1000)
            QVERIFY(sheet->property("height").toReal() < most - 200);

        // The session's browsers (Chromium and Firefox ESR are on PATH) have nothing to press:
        // Repair is the Browsers section's only control.
        const QStringList order{"Repair",       "Guides",         "Discord (help & community)",
                                "Terms of Use", "Privacy Policy", "Keyboard shortcuts",
                                "Sign out",     "Delete account", "Done"};
        QStringList names;
        STEP(walk(true, 9, names));
        QCOMPARE(names, order);
        STEP(walk(false, 1, names));
        shot("settings-bottom");
        names.clear();
        STEP(walk(false, 8, names));
        QCOMPARE(names,
                 QStringList({"Sign out", "Keyboard shortcuts", "Privacy Policy", "Terms of Use",
                              "Discord (help & community)", "Guides", "Repair", "Done"}));
        shot("settings-top");

        STEP(tabTo("Guides"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_opened, QList<QUrl>{serviceUrl("/guides")});
        // Escape closes the sheet and gives the focus back to the button that opened it.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find("settingsView"));
        QTRY_VERIFY2(focusIs("accountButton"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
        QVERIFY(m_session->signedIn());
        // Done, pressed by Return as the sheet's first focus, closes it too.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("sheetTrailingButton"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!find("settingsView"));
        QTRY_VERIFY2(focusIs("accountButton"), qPrintable(focusText()));
    }

    void alertsByKeyboard_data() { sizes(); }
    void alertsByKeyboard()
    {
        QFETCH(QSize, size);
        STEP(openSettings(QStringLiteral("ada-%1@example.com").arg(QTest::currentDataTag()), size));
        STEP(tabTo("Sign out"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(find("alertButton:Sign out")));
        // The alert starts on Cancel, and Tab stays inside it.
        QTRY_VERIFY2(focusIs("alertButton:Cancel"), qPrintable(focusText()));
        QStringList names;
        STEP(walk(true, 2, names));
        QCOMPARE(names, QStringList({"Sign out", "Cancel"}));
        STEP(walk(false, 1, names));
        QCOMPARE(names.last(), QString("Sign out"));
        shot("signout-alert");
        // Escape is Cancel: the sheet stays, its row has the focus again.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(find("alertButton:Sign out")));
        QVERIFY(shown(find("settingsView")));
        QTRY_VERIFY2(focusIs("signOutRow"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
        QVERIFY(m_session->signedIn());

        // Return on Cancel of the delete alert sends nothing.
        STEP(tabTo("Delete account"));
        QTest::keyClick(m_window, Qt::Key_Enter);
        QTRY_VERIFY2(focusIs("alertButton:Cancel"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("deleteRow"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("alertButton:Cancel"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY2(focusIs("deleteRow"), qPrintable(focusText()));
        QVERIFY(!m_service->lastRequest()
                || m_service->lastRequest()->method != QLatin1String("DELETE"));
        QVERIFY(m_session->signedIn());

        // Signing out by keyboard ends on the welcome screen's button.
        STEP(tabTo("Sign out", false));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("alertButton:Cancel"), qPrintable(focusText()));
        STEP(walk(true, 1, names));
        QVERIFY2(focusIs("alertButton:Sign out"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!m_session->signedIn());
        QTRY_VERIFY(shown(find("welcomeView")));
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
    }

    // Settings › Browsers from Home's setup step, by keyboard and over the accessibility bus,
    // with a Flatpak Firefox (its ~/.var/app folder) beside the session's Chromium and Firefox ESR.
    void browsersByKeyboard_data() { sizes(); }
    void browsersByKeyboard()
    {
        QFETCH(QSize, size);
        const QString flatpak = QDir::homePath() + QStringLiteral("/.var/app/org.mozilla.firefox");
        QDir(flatpak).removeRecursively();
        QVERIFY(QDir().mkpath(flatpak));
        STEP(openHome(QStringLiteral("bro-%1@example.com").arg(QTest::currentDataTag()), size));
        STEP(tabTo("Check the connection"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(find("settingsView")));
        // The sheet opens on the section, Repair focused and in view.
        QTRY_VERIFY2(focusIs("repairRow"), qPrintable(focusText()));
        QTRY_VERIFY(UiWindow::inView(focused()));
        QTRY_VERIFY(UiWindow::inView(find("browsersSection")));
        shot("browsers");

        QQuickItem *row = find("browserRow_firefox_org.mozilla.firefox");
        QVERIFY(row);
        QAccessibleInterface *text = nullptr;
        for (QQuickItem *child : row->childItems()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(child);
            if (a
                && a->text(QAccessible::Name)
                       .startsWith(QLatin1String("Firefox, Flatpak: Needs one step.")))
                text = a;
        }
        QVERIFY2(text, "the Flatpak row reads as one text");
        QCOMPARE(text->role(), QAccessible::StaticText);

        // Back from Repair: the Flatpak's Connect button; Return connects it.
        QStringList names;
        STEP(walk(false, 1, names));
        QCOMPARE(names, QStringList{"Connect Firefox"});
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(
            QFileInfo(flatpak + QStringLiteral("/lumavesper/lumavesper-extension")).isExecutable());
        QVERIFY(QFileInfo::exists(
            flatpak
            + QStringLiteral(
                "/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json")));
        // Now the permission: its command and Copy, reached by Tab.
        QQuickItem *copy = nullptr;
        QTRY_VERIFY(shown(copy = UiWindow::findShown(m_window, QStringLiteral("copyButton"))));
        copy->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Space);
        const QString command = QStringLiteral(
            "flatpak override --user --talk-name=org.freedesktop.Flatpak org.mozilla.firefox");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), command);
        QTRY_COMPARE(copy->property("text").toString(), QStringLiteral("Copied"));
        shot("browsers-copy");

        // Repair over the accessibility bus writes the user's manifests again.
        const QString manifest = QDir::homePath()
            + QStringLiteral("/.mozilla/native-messaging-hosts/com.lumavesper.app.extension.json");
        QVERIFY(QFile::remove(manifest));
        QAccessibleInterface *repair = QAccessible::queryAccessibleInterface(find("repairRow"));
        QVERIFY(repair && repair->actionInterface());
        QCOMPARE(repair->text(QAccessible::Name), QStringLiteral("Repair"));
        repair->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(QFileInfo::exists(manifest));

        // Escape closes the sheet; the focus goes back to Home.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!find("settingsView"));
        QDir(flatpak).removeRecursively();
    }

    void helpAlertClosesOnEscape()
    {
        STEP(openApp());
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
        bool closed = false;
        QCoro::connect(Safari::showEnableHelp(QStringLiteral("No browser answered.")), this,
                       [&closed] { closed = true; });
        QTRY_VERIFY(shown(find("alertButton:OK")));
        QTRY_VERIFY2(focusIs("alertButton:OK"), qPrintable(focusText()));
        shot("help-alert");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(closed);
        QTRY_VERIFY2(focusIs("getStartedButton"), qPrintable(focusText()));
    }

    QQuickItem *tabBar() const { return find("mainTabBar"); }
    int tabIndex() const { return tabBar()->property("currentIndex").toInt(); }

    // Home, then the Workshop tab by Ctrl+Page Down, with its tiles in.
    void openWorkshopTab(const QString &email)
    {
        STEP(openHome(email));
        QTest::keyClick(m_window, Qt::Key_PageDown, Qt::ControlModifier);
        QTRY_COMPARE(tabIndex(), 1);
        QTest::keyClick(m_window, Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(tabIndex(), 2);
        QTRY_VERIFY(shown(find("workshopView")));
        QTRY_VERIFY(UiWindow::findShown(m_window, QStringLiteral("workshopCard_1")));
    }

    void workshopWalkGoesOnToTheTabBar()
    {
        STEP(openWorkshopTab(QStringLiteral("wes@example.com")));
        QObject *grid = find<QObject>("workshopGrid");
        const int last = grid->property("count").toInt() - 1;
        QVERIFY(last > 0);
        QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, last), Q_ARG(int, 2));
        const QString lastTile = QStringLiteral("workshopCard_%1").arg(last);
        QTRY_VERIFY(find(lastTile));
        find(lastTile)->forceActiveFocus(Qt::TabFocusReason);
        QStringList names;
        STEP(walk(true, 6, names));
        // The submission link, then round to the tab bar and the Workshop's first controls again.
        QVERIFY2(names.first().startsWith(QLatin1String("Submit your own skin on ")),
                 qPrintable(names.join(u'|')));
        QCOMPARE(names.mid(1), QStringList({"Home", "Skins", "Workshop", "Most liked", "Newest"}));
        shot("workshop-sort");
        STEP(walk(true, 1, names));
        QCOMPARE(names.last(), QString("Refresh"));
        // On from the header to the first tile, and back.
        STEP(walk(true, 1, names));
        QVERIFY2(focusIs("workshopCard_0"), qPrintable(focusText()));
        STEP(walk(true, 1, names));
        QVERIFY2(focusIs("workshopCard_1"), qPrintable(focusText()));
        STEP(walk(false, 2, names));
        QCOMPARE(names.last(), QString("Refresh"));
        // Backwards from the tab bar's first tab, the focus goes into the screen at its end, in
        // the order drawn, whatever order the grid made its tiles in.
        STEP(tabTo("Home", false));
        STEP(walk(false, 1, names));
        QVERIFY2(names.last().startsWith(QLatin1String("Submit your own skin on ")),
                 qPrintable(focusText()));
        shot("workshop-link-from-tab-bar");
        for (int row = last; row >= last - 2; --row) {
            STEP(walk(false, 1, names));
            QVERIFY2(focusIs(QStringLiteral("workshopCard_%1").arg(row)), qPrintable(focusText()));
        }
        // From the screen's first control, backwards out of it to the tab bar.
        find("sortSegment_top")->forceActiveFocus(Qt::TabFocusReason);
        STEP(walk(false, 1, names));
        QVERIFY2(focusIs("tab:Workshop"), qPrintable(focusText()));
    }

    // A tab pressed through the accessibility bus, the focus elsewhere: the tab takes the focus,
    // as from the keyboard, on its first visit (the page is built then) and later ones.
    void tabPressedThroughTheBusKeepsTheFocus_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("Skins") << QStringList{"Skins"};
        QTest::newRow("Workshop") << QStringList{"Workshop"};
        QTest::newRow("Skins again") << QStringList{"Skins", "Home", "Skins"};
    }

    void tabPressedThroughTheBusKeepsTheFocus()
    {
        QFETCH(QStringList, tabs);
        STEP(openHome(
            QStringLiteral("bus%1@example.com").arg(QTest::currentDataTag()).remove(u' ')));
        for (const QString &name : tabs) {
            QQuickItem *tab = find(QStringLiteral("tab:") + name);
            QAccessibleActionInterface *actions =
                QAccessible::queryAccessibleInterface(tab)->actionInterface();
            QVERIFY(actions);
            actions->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY(QAccessible::queryAccessibleInterface(tab)->state().selected);
            // Settled: nothing that loads with the page takes the focus away afterwards.
            QTest::qWait(200);
            QVERIFY2(focusIs(QStringLiteral("tab:") + name), qPrintable(focusText()));
        }
        // Tab goes on along the tab bar and into the page.
        QStringList names;
        for (int i = 0; i < 3 && focused()->objectName().startsWith(QLatin1String("tab:")); ++i)
            STEP(walk(true, 1, names));
        QVERIFY2(!focused()->objectName().startsWith(QLatin1String("tab:")),
                 qPrintable(focusText()));
    }

    void arrowsMoveTheFocusWithTheChoice()
    {
        STEP(openWorkshopTab(QStringLiteral("ari@example.com")));
        // Chosen by a click, the screen's first focus is the chosen sort segment (never the bare
        // screen, which assistive tools cannot read), without a ring as after any click.
        UiWindow::click(m_window, find("tab:Home"));
        QTRY_COMPARE(tabIndex(), 0);
        UiWindow::click(m_window, find("tab:Workshop"));
        QTRY_COMPARE(tabIndex(), 2);
        QTRY_VERIFY2(focusIs("sortSegment_top"), qPrintable(focusText()));
        QVERIFY(!UiWindow::ringShown(focused()));
        // The tab bar: the chosen tab keeps the focus.
        find("tab:Workshop")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Left);
        QTRY_COMPARE(tabIndex(), 1);
        QVERIFY2(focusIs("tab:Skins"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(tabIndex(), 2);
        QVERIFY2(focusIs("tab:Workshop"), qPrintable(focusText()));
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(focused());
        QVERIFY(tab->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(find("tab:Skins"))->state().selected);
        // The sort control, likewise; the chosen segment is selected to assistive tools.
        find("sortSegment_top")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Right);
        auto *state = find<QObject>("workshopState");
        QTRY_COMPARE(state->property("sort").toString(), QString("new"));
        QVERIFY2(focusIs("sortSegment_new"), qPrintable(focusText()));
        // The new tiles leave the focus where it is.
        QTRY_VERIFY(!state->property("loading").toBool());
        QVERIFY2(focusIs("sortSegment_new"), qPrintable(focusText()));
        QVERIFY(QAccessible::queryAccessibleInterface(focused())->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(find("sortSegment_top"))->state().selected);
        // Return and Enter choose a segment too.
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(focusIs("sortSegment_top"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(state->property("sort").toString(), QString("top"));
        QTRY_VERIFY(!state->property("loading").toBool());
    }

    void workshopSheetFocus()
    {
        STEP(openWorkshopTab(QStringLiteral("fox@example.com")));
        find("workshopCard_0")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        // Opens on its main action.
        QTRY_VERIFY2(focusIs("chartButton"), qPrintable(focusText()));
        QStringList names;
        STEP(walk(true, 1, names));
        QCOMPARE(names.last(), QString("Report"));
        // Return opens the report menu; a reason sent, the confirmation has the focus.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(find<QObject>("reportMenu")->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(shown(find("reportedText")));
        QTRY_VERIFY2(focusIs("reportedText"), qPrintable(focusText()));
        QVERIFY(UiWindow::ringShown(focused()));
        shot("reported");
        // Close pressed through the bus gives the focus back to the tile.
        QAccessibleInterface *close = QAccessible::queryAccessibleInterface(
            UiWindow::findShown(m_window, "sheetLeadingButton"));
        QVERIFY(close);
        close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!find("workshopDetail"));
        QTRY_VERIFY2(focusIs("workshopCard_0"), qPrintable(focusText()));
    }

    void shortcuts()
    {
        STEP(openHome(QStringLiteral("kit@example.com")));
        QTest::keyClick(m_window, Qt::Key_PageDown, Qt::ControlModifier);
        QTRY_COMPARE(tabIndex(), 1);
        QTest::keyClick(m_window, Qt::Key_PageUp, Qt::ControlModifier);
        QTRY_COMPARE(tabIndex(), 0);
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(tabIndex(), 2);
        // Ctrl+, opens Settings (on Home), Ctrl+W closes it.
        QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(shown(find("settingsView")));
        QCOMPARE(tabIndex(), 0);
        QTRY_VERIFY2(focusIs("sheetTrailingButton"), qPrintable(focusText()));
        // The shortcuts list, from Settings and by F1, closed by Escape.
        STEP(tabTo("Keyboard shortcuts"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(UiWindow::findShown(m_window, "shortcutsCloseButton"));
        QTRY_VERIFY2(focusIs("shortcutsCloseButton"), qPrintable(focusText()));
        shot("shortcuts");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY2(focusIs("shortcutsRow"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!find<QObject>("settingsSheet")->property("visible").toBool());
        QTRY_VERIFY(!shown(find("settingsView")));
        QTest::keyClick(m_window, Qt::Key_F1);
        QTRY_VERIFY(UiWindow::findShown(m_window, "shortcutsCloseButton"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!UiWindow::findShown(m_window, "shortcutsCloseButton"));
        // Over an alert, Ctrl+W is Escape: the alert's Cancel, the sheet behind stays.
        QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY2(focusIs("sheetTrailingButton"), qPrintable(focusText()));
        // At once, while the sheet is still coming in: it comes in whole all the same.
        find("signOutRow")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(focusIs("alertButton:Cancel"), qPrintable(focusText()));
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY2(focusIs("signOutRow"), qPrintable(focusText()));
        QTRY_VERIFY(shown(find("settingsView")));
        QVERIFY(m_session->signedIn());
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!find<QObject>("settingsSheet")->property("visible").toBool());
        // With no sheet open, Ctrl+W closes the window.
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!m_window->isVisible());
    }

    void pressActionOfEachControl_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("control");
        // A link row is a button to Qt 6.4, which reports every button so whatever role it was
        // given.
        QTest::addColumn<QList<int>>("roles");
        QTest::addColumn<QString>("effect");
        QTest::newRow("HoloButton")
            << "welcome"
            << "getStartedButton" << QList<int>{QAccessible::Button} << "signInShown";
        QTest::newRow("LinkText") << "welcome"
                                  << "name:Privacy Policy" << QList<int>{QAccessible::Link}
                                  << "opened:/privacy";
        QTest::newRow("ToolbarButton")
            << "signIn"
            << "sheetLeadingButton" << QList<int>{QAccessible::Button} << "signInClosed";
        QTest::newRow("PlainButton")
            << "code"
            << "differentEmailButton" << QList<int>{QAccessible::Button} << "emailStep";
        QTest::newRow("TabButton") << "home"
                                   << "tab:Workshop" << QList<int>{QAccessible::PageTab} << "tab:2";
        QTest::newRow("icon button")
            << "home"
            << "accountButton" << QList<int>{QAccessible::Button} << "settingsShown";
        QTest::newRow("hero button")
            << "home"
            << "heroChartButton" << QList<int>{QAccessible::Button} << "launched:chart";
        QTest::newRow("step header")
            << "home"
            << "stepHeader1" << QList<int>{QAccessible::Button} << "stepFolded";
        QTest::newRow("GhostButton")
            << "home"
            << "stepButton1" << QList<int>{QAccessible::Button} << "launched:extensions";
        QTest::newRow("step line button")
            << "home"
            << "stepLineButton1" << QList<int>{QAccessible::Button} << "launched:download";
        QTest::newRow("step link")
            << "home"
            << "stepLink1" << QList<int>{QAccessible::Button} << "browsersShown";
        QTest::newRow("link row") << "home"
                                  << "link:/guides"
                                  << QList<int>{QAccessible::Link, QAccessible::Button}
                                  << "opened:/guides";
        QTest::newRow("FormRow link")
            << "settings"
            << "name:Terms of Use" << QList<int>{QAccessible::Link, QAccessible::Button}
            << "opened:/terms";
        QTest::newRow("FormRow") << "settings"
                                 << "signOutRow" << QList<int>{QAccessible::Button}
                                 << "signOutAlert";
        QTest::newRow("alert button")
            << "deleteAlert"
            << "alertButton:Cancel" << QList<int>{QAccessible::Button} << "alertCancelled";
    }
    void pressActionOfEachControl()
    {
        QFETCH(QString, screen);
        QFETCH(QString, control);
        QFETCH(QList<int>, roles);
        QFETCH(QString, effect);

        if (screen == u"welcome" || screen == u"signIn" || screen == u"code") {
            STEP(openApp());
            if (screen != u"welcome") {
                find("getStartedButton")->forceActiveFocus();
                QTest::keyClick(m_window, Qt::Key_Return);
                QTRY_VERIFY2(focusIs("emailField"), qPrintable(focusText()));
            }
            if (screen == u"code") {
                typeText(QStringLiteral("cal@example.com"));
                QTest::keyClick(m_window, Qt::Key_Return);
                QTRY_VERIFY2(focusIs("codeField"), qPrintable(focusText()));
            }
        } else if (screen == u"home") {
            STEP(openHome(
                QStringLiteral("ivy-%1@example.com")
                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
        } else {
            STEP(openSettings(
                QStringLiteral("jo-%1@example.com")
                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
            if (screen == u"deleteAlert") {
                find("deleteRow")->forceActiveFocus();
                QTest::keyClick(m_window, Qt::Key_Return);
                QTRY_VERIFY(shown(find("alertButton:Delete account")));
            }
        }

        QQuickItem *item = nullptr;
        if (control.startsWith(u"name:"))
            QTRY_VERIFY((item = UiWindow::findNamed(m_window, control.mid(5))));
        else
            QTRY_VERIFY((item = UiWindow::findShown(m_window, control)));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        QVERIFY(a);
        QVERIFY2(roles.contains(int(a->role())), qPrintable(QString::number(a->role())));
        QVERIFY(!a->text(QAccessible::Name).isEmpty());
        QAccessibleActionInterface *actions = a->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());

        if (effect == u"signInShown") {
            QTRY_VERIFY(shown(find("emailField")));
        } else if (effect == u"signInClosed") {
            QTRY_VERIFY(!find("emailField"));
            QCOMPARE(find("welcomeView")->property("signingIn").toBool(), false);
        } else if (effect == u"emailStep") {
            QTRY_COMPARE(find<SignInState>("signInState")->step(), SignInState::Step::Email);
        } else if (effect.startsWith(u"opened:")) {
            QTRY_COMPARE(m_opened, QList<QUrl>{serviceUrl(effect.mid(7))});
        } else if (effect.startsWith(u"tab:")) {
            QTRY_COMPARE(find("mainTabBar")->property("currentIndex").toInt(),
                         effect.mid(4).toInt());
            QVERIFY(item->property("checked").toBool());
        } else if (effect == u"settingsShown") {
            QTRY_VERIFY(shown(find("settingsView")));
        } else if (effect == u"launched:chart") {
            QTRY_VERIFY(launched().contains(Safari::chartPageURL()));
        } else if (effect == u"launched:extensions") {
            QTRY_VERIFY(launched().contains(QStringLiteral("chrome://extensions/")));
        } else if (effect == u"launched:download") {
            // The browser's family has no extension page of its own here: the download page.
            QTRY_VERIFY(launched().contains(serviceUrl("/download").toString()));
        } else if (effect == u"browsersShown") {
            QTRY_VERIFY(shown(find("settingsView")));
            QTRY_VERIFY2(focusIs("repairRow"), qPrintable(focusText()));
        } else if (effect == u"stepFolded") {
            QTRY_VERIFY(!find("stepBody1")->isVisible());
        } else if (effect == u"signOutAlert") {
            QTRY_VERIFY(shown(find("alertButton:Sign out")));
        } else if (effect == u"alertCancelled") {
            QTRY_VERIFY(!shown(find("alertButton:Delete account")));
            QVERIFY(shown(find("settingsView")));
            QVERIFY(!m_service->lastRequest()
                    || m_service->lastRequest()->method != QLatin1String("DELETE"));
        } else {
            QFAIL(qPrintable(effect));
        }
        // Exactly one press: nothing happens twice.
        if (effect.startsWith(u"opened:"))
            QCOMPARE(m_opened.size(), 1);
        if (effect.startsWith(u"launched:"))
            QTRY_COMPARE(launched().size(), 1);
    }
};

LUMAVESPER_UI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
