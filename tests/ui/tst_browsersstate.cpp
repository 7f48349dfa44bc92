/*
 * Runs BrowsersState against a throwaway home folder and checks what it shows, what it writes to
 * disk and which signals it sends. The environment set in initTestCase and init decides which
 * browsers are found, so a test builds its state only after both have run. setHost comes next,
 * with the host path, extension ids and origins that decide what can be connected. The tests then
 * press an action or change files behind the state's back and call refresh, reading the rows
 * through the static helpers. relativeText is tested alone, as a static function with its own
 * table of ages.
 */
#include "app/session/session.h"
#include "app/ui/screens/settings/browsersstate.h"
#include "tests/support/testfiles.h"
#include "tests/ui/uitest.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using TestFiles::writeFile;

namespace {

const QString ids = QStringLiteral("extension@lumavesper.com");
const QString origin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/");
// Compared as text with the path written in the manifest; the tests never create a file here.
const QString host = QStringLiteral("/opt/lv/libexec/lumavesper/lumavesper-extension");
const QString manifestName = QStringLiteral("com.lumavesper.app.extension.json");

} // namespace

// The Browsers section's state on a fixture home holding a Firefox package, a Chromium Flatpak
// and a Chromium Snap: the rows, their states and steps, Repair, connecting the Flatpak, the
// permission command, the notice without Chromium origins and the extension's last run.
class TestBrowsersState : public QObject
{
    Q_OBJECT

private:
    // Holds every folder the tests write to, and is deleted with this object.
    QTemporaryDir m_dir;

    // The helpers take the state as const and cast that away to reach browsers(); they only read
    // from the model.
    static QVariant value(const BrowsersState &state, int row, int role)
    {
        BrowserListModel *model = const_cast<BrowsersState &>(state).browsers();
        return model->data(model->index(row), role);
    }
    // One role's text for every row, top to bottom, so a single comparison checks the values, the
    // order and the number of rows.
    static QStringList column(const BrowsersState &state, int role)
    {
        QStringList out;
        BrowserListModel *model = const_cast<BrowsersState &>(state).browsers();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->data(model->index(row), role).toString();
        return out;
    }
    // As column, but unwraps the enum from its QVariant, so states are compared as values and not
    // by their shown text.
    static QList<BrowserListModel::State> states(const BrowsersState &state)
    {
        QList<BrowserListModel::State> out;
        BrowserListModel *model = const_cast<BrowsersState &>(state).browsers();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->data(model->index(row), BrowserListModel::StateRole)
                       .value<BrowserListModel::State>();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set once and shared by all tests, unlike the home folder, so a file written below it
        // outlives the test that wrote it.
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        // A folder that is never created, which keeps the machine's own system-wide data out of
        // the results.
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("none")).toUtf8());
    }

    void init()
    {
        UiTest::freshRecord();
        // Named after the test function and not the data row, so the rows of relativeText share
        // one folder; removing it first gives each run an empty start.
        const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()));
        QDir(root).removeRecursively();
        const QString home = root + QStringLiteral("/home");
        // These folders are what the rows come from: Firefox becomes row 0, the Flatpak row 1 and
        // the Snap row 2, the numbers used throughout the tests.
        for (const char *dir :
             {"/.mozilla/firefox", "/.var/app/org.chromium.Chromium", "/snap/chromium"})
            QVERIFY(QDir().mkpath(home + QLatin1String(dir)));
        // QDir::homePath() follows HOME, so the paths the tests build with it land in this fixture
        // too.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        QVERIFY(QDir().mkpath(root + QStringLiteral("/bin")));
        // An empty folder as the whole PATH: a browser installed on the machine cannot be found
        // there and add a row.
        qputenv("PATH", (root + QStringLiteral("/bin")).toUtf8());
        // The permission lies in the shared data folder, outside root. Left behind by
        // rowsRepairAndConnect, it would still count as granted in the next test.
        QFile::remove(
            m_dir.filePath(QStringLiteral("data/flatpak/overrides/org.chromium.Chromium")));
    }

    void rowsRepairAndConnect()
    {
        BrowsersState state;
        // Checks the model's own consistency on each change it signals, and fails the test on a
        // breach.
        QAbstractItemModelTester tester(state.browsers(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        state.setHost(host, {ids}, {origin});
        QCOMPARE(column(state, BrowserListModel::NameRole),
                 (QStringList{"Firefox", "Chromium", "Chromium"}));
        QCOMPARE(column(state, BrowserListModel::KindRole),
                 (QStringList{"Package", "Flatpak", "Snap"}));
        // The two Chromium rows share a name, so the key adds the package: "chromium
        // org.chromium.Chromium" against "chromium chromium". The plain package is just "firefox".
        QCOMPARE(column(state, BrowserListModel::KeyRole),
                 (QStringList{"firefox", "chromium org.chromium.Chromium", "chromium chromium"}));
        using S = BrowserListModel::State;
        QCOMPARE(states(state), (QList<S>{S::NeedsStep, S::NeedsStep, S::CannotConnect}));
        QCOMPARE(column(state, BrowserListModel::StateTextRole),
                 (QStringList{"Needs one step", "Needs one step", "Can\u2019t connect"}));
        // Rows 0 and 1 have the same state and text; only the action tells Repair from Connect.
        QCOMPARE(value(state, 0, BrowserListModel::ActionRole).value<BrowserListModel::Action>(),
                 BrowserListModel::Action::Repair);
        QCOMPARE(value(state, 1, BrowserListModel::ActionRole).value<BrowserListModel::Action>(),
                 BrowserListModel::Action::Connect);
        QCOMPARE(value(state, 2, BrowserListModel::ActionRole).value<BrowserListModel::Action>(),
                 BrowserListModel::Action::None);
        QVERIFY(value(state, 2, BrowserListModel::DetailRole)
                    .toString()
                    .contains(QLatin1String("Snap Store")));
        QVERIFY(state.notice().isEmpty());

        // Repair: the Firefox row turns ready and only its row says so.
        QSignalSpy changed(state.browsers(), &QAbstractItemModel::dataChanged);
        // Both spies start after setHost, so they count what repair() alone causes. A reset would
        // make a view rebuild all its rows, which is why none is allowed.
        QSignalSpy reset(state.browsers(), &QAbstractItemModel::modelReset);
        state.repair();
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left index, here the Firefox row.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(states(state), (QList<S>{S::Ready, S::NeedsStep, S::CannotConnect}));
        const QString firefoxManifest =
            QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts/") + manifestName;
        QFile file(firefoxManifest);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(u"path").toString(), host);
        // Repair leaves the Flatpak that was not connected alone.
        QVERIFY(
            QDir(QDir::homePath() + QStringLiteral("/.var/app/org.chromium.Chromium")).isEmpty());

        // Connecting the Flatpak: one step more, the permission, with its command to copy.
        state.connectFlatpak(1);
        // The state reads as before, since the permission is still missing; the progress shows in
        // the action, which goes from Connect to Copy.
        QCOMPARE(states(state), (QList<S>{S::Ready, S::NeedsStep, S::CannotConnect}));
        QCOMPARE(value(state, 1, BrowserListModel::ActionRole).value<BrowserListModel::Action>(),
                 BrowserListModel::Action::Copy);
        const QString command = value(state, 1, BrowserListModel::CommandRole).toString();
        QCOMPARE(command,
                 QStringLiteral("flatpak override --user --talk-name=org.freedesktop.Flatpak "
                                "org.chromium.Chromium"));
        QSignalSpy copied(&state, &BrowsersState::copiedChanged);
        state.copyCommand(1);
        QCOMPARE(copied.count(), 1);
        // copied() holds the command itself, not a flag, so it tells which command was copied.
        QCOMPARE(state.copied(), command);
        QCOMPARE(QGuiApplication::clipboard()->text(), command);
        // Rows without a command copy nothing.
        state.copyCommand(0);
        QCOMPARE(copied.count(), 1);

        // Granted (as the command does): ready.
        QVERIFY(writeFile(
            m_dir.filePath(QStringLiteral("data/flatpak/overrides/org.chromium.Chromium")),
            "[Session Bus Policy]\norg.freedesktop.Flatpak=talk\n"));
        // The file was written behind the state's back; refresh() is what makes it look at the
        // disk again.
        state.refresh();
        QCOMPARE(states(state), (QList<S>{S::Ready, S::Ready, S::CannotConnect}));
        QVERIFY(value(state, 1, BrowserListModel::DetailRole)
                    .toString()
                    .contains(QLatin1String("launcher")));

        // A browser gone: the rows are found again.
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/snap")).removeRecursively());
        // Three rows become two, so refresh() also looks for the browsers anew and does not just
        // update the known rows.
        state.refresh();
        QCOMPARE(state.browsers()->count(), 2);
    }

    // No Chromium-family origin in this copy: the section says so, and those rows cannot connect.
    void noChromiumOrigin()
    {
        BrowsersState state;
        // Ids but no origins: Firefox goes by the ids and still only needs a step, while both
        // Chromium rows drop to CannotConnect.
        state.setHost(host, {ids}, {});
        // The Chromium rows say it.
        QVERIFY(state.notice().isEmpty());
        using S = BrowserListModel::State;
        QCOMPARE(states(state), (QList<S>{S::NeedsStep, S::CannotConnect, S::CannotConnect}));
        QVERIFY(value(state, 1, BrowserListModel::DetailRole)
                    .toString()
                    .contains(QLatin1String("LUMAVESPER_EXTENSION_ORIGINS")));
        // Nothing to connect with: the Flatpak is not offered the launcher.
        state.connectFlatpak(1);
        // Still empty, so connectFlatpak wrote nothing for a row that cannot connect.
        QVERIFY(
            QDir(QDir::homePath() + QStringLiteral("/.var/app/org.chromium.Chromium")).isEmpty());

        // Without any Chromium-family browser, the section says it once.
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/.var")).removeRecursively());
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/snap")).removeRecursively());
        // Two browsers vanish, but one refresh() must announce the notice once.
        QSignalSpy notice(&state, &BrowsersState::noticeChanged);
        state.refresh();
        QCOMPARE(notice.count(), 1);
        QCOMPARE(state.browsers()->count(), 1);
        // The same variable the Chromium rows named in their details; with those rows gone, the
        // notice has to carry it.
        QVERIFY(state.notice().contains(QLatin1String("LUMAVESPER_EXTENSION_ORIGINS")));
    }

    void lastRun()
    {
        // A fixed time given to the state as its clock, so the text does not depend on when the
        // test runs.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        BrowsersState state;
        // NOLINTNEXTLINE(performance-no-automatic-move): the clock hands out one fixed time.
        state.setClock([now] { return now; });
        state.setHost(host, {ids}, {origin});
        QCOMPARE(state.lastRun(), QStringLiteral("The extension hasn\u2019t run yet."));
        // 70000 ms is 70 seconds before the fixed time, between the table's 45 s and 120 s rows
        // below, hence "a minute ago".
        UiTest::writeRecord([&](SharedState::Record &r) {
            r.insert(QStringLiteral("extSeenAt"), double(now.toMSecsSinceEpoch() - 70000));
        });
        QSignalSpy spy(&state, &BrowsersState::lastRunChanged);
        state.refresh();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(state.lastRun(), QStringLiteral("The extension last ran a minute ago."));
    }

    void relativeText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "just now";
        // A negative age is a time 300 seconds ahead of now; it reads as "just now" and not as a
        // negative count.
        QTest::newRow("ahead") << qint64(-300) << "just now";
        // This row and the next pin the edge: 44 seconds is still "just now", 45 is already a
        // minute.
        QTest::newRow("44 s") << qint64(44) << "just now";
        QTest::newRow("45 s") << qint64(45) << "a minute ago";
        QTest::newRow("2 min") << qint64(120) << "2 minutes ago";
        QTest::newRow("44 min") << qint64(44 * 60) << "44 minutes ago";
        // Minutes are counted up to at least 44; at 50 the text has already moved on to an hour.
        QTest::newRow("50 min") << qint64(50 * 60) << "an hour ago";
        QTest::newRow("3 h") << qint64(3 * 3600) << "3 hours ago";
        QTest::newRow("30 h") << qint64(30 * 3600) << "yesterday";
        QTest::newRow("4 days") << qint64(4 * 86400) << "4 days ago";
    }

    void relativeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        // The moment comes first and the reference time second; a row of 120 passes now minus two
        // minutes.
        QCOMPARE(BrowsersState::relativeText(now.addSecs(-seconds), now), text);
    }
};

// The clipboard checks need a QGuiApplication, so a guiless main would not do here.
LUMAVESPER_UI_TEST_MAIN(TestBrowsersState)
#include "tst_browsersstate.moc"
