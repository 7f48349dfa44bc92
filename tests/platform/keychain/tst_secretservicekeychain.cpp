/*
 * Exercises the Secret Service keychain against a live daemon, checking the statuses it returns
 * and also what the daemon holds, seen through direct D-Bus calls and the secret-tool program. One
 * keychain object serves all the tests, and each test keeps to items under a random service name,
 * so they do not meet. Environment variables tell which store is running, and tests that depend on
 * a certain store skip themselves elsewhere. Some tests call secret_service_disconnect() to drop
 * libsecret's shared connection object, which makes the next operation open a new session.
 */
#include "platform/keychain/keychain.h"
#include "tests/support/secretservicetypes.h"

#include <libsecret/secret.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using StringMap = QMap<QString, QString>;

// Blocks for up to ten seconds. A failure comes back as an error message instead of the expected
// values, so callers look at the number of arguments before they use them.
QDBusMessage secrets(const QString &path, const QString &interface, const QString &method,
                     const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// The attributes an item stored for the query carries.
StringMap attributesOf(const KeychainQuery &query)
{
    StringMap attributes{{QStringLiteral("service"), query.service},
                         {QStringLiteral("account"), query.account}};
    // The attribute is left out when the query has no group. A search with such a query then
    // matches items of any group, because the service compares only the attributes it is given.
    if (query.accessGroup)
        attributes.insert(QStringLiteral("access-group"), *query.accessGroup);
    return attributes;
}

// The items the store holds under the query's attributes, locked or not.
QList<QDBusObjectPath> itemsOf(const KeychainQuery &query)
{
    const StringMap attributes = attributesOf(query);
    const QDBusMessage found =
        secrets(QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"),
                {QVariant::fromValue(attributes)});
    // SearchItems answers with two lists, the unlocked items and the locked ones. An answer of
    // another shape, such as an error, counts as no items.
    if (found.arguments().size() != 2)
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0))
        + qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
}

} // namespace

// Runs against the session's real Secret Service daemon (scripts/with-session provides one).
class TestSecretServiceKeychain : public QObject
{
    Q_OBJECT

private:
    // Each call makes a new random service name, so nothing left by an earlier test or run can
    // match. Two calls never describe the same item: a test that writes and reads back must keep
    // one query and reuse it.
    static KeychainQuery freshQuery(std::optional<QString> group = QStringLiteral("T.group"))
    {
        return {QStringLiteral("com.lumavesper.test.")
                    + QUuid::createUuid().toString(QUuid::WithoutBraces),
                QStringLiteral("state"), std::move(group), true};
    }

    // KeePassXC with "Confirm when passwords are retrieved" on (its default): each client reads
    // only the items it created or the user allowed it in an access dialog.
    static bool confirmsAccess()
    {
        return qEnvironmentVariable("LUMAVESPER_KEEPASSXC_CONFIRM") == u"1";
    }

    // The name is a regular expression, so the default "." matches every window whose name is not
    // empty. The result holds one window id per entry and is empty if none match.
    static QStringList visibleWindows(const QString &name = QStringLiteral("."))
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), name});
        xdotool.waitForFinished(10000);
        return QString::fromLatin1(xdotool.readAllStandardOutput())
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Shared by all the tests, so a handle or connection state left by one would still be there in
    // the next.
    SecretServiceKeychain m_keychain;

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips every test of the class, so none of them has to check for
        // the bus itself.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
        // Qt can put these types into a D-Bus message only after they are registered, so this has
        // to come before the first call that carries a Secret or an attribute map.
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<StringMap>();
    }

    void missingItem()
    {
        QByteArray data("untouched");
        // The read and the update below use different random names, and neither has an item. The
        // marker in data shows that a failed read does not touch the buffer.
        QCOMPARE(m_keychain.copyMatching(freshQuery(), &data), KeychainStatus::ItemNotFound);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(m_keychain.update(freshQuery(), "x"), KeychainStatus::ItemNotFound);
    }

    void addReadUpdate()
    {
        const KeychainQuery query = freshQuery();
        // The é takes two bytes in UTF-8, so the comparison below also shows that the data is kept
        // byte for byte and not as text in another encoding.
        const QByteArray first = QStringLiteral("{\"é\":1}").toUtf8();
        QCOMPARE(m_keychain.add(query, first, KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::Success);
        QByteArray data;
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, first);

        QCOMPARE(m_keychain.update(query, "{\"b\":2}"), KeychainStatus::Success);
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("{\"b\":2}"));
    }

    // An update after a read writes the item the read found; one whose item went away meanwhile
    // searches again and finds nothing, creating nothing.
    void updateTheItemFound_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("item still there") << false;
        QTest::newRow("item removed since the read") << true;
    }

    void updateTheItemFound()
    {
        QFETCH(bool, removed);
        const KeychainQuery query = freshQuery();
        QCOMPARE(m_keychain.add(query, "first", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::Success);
        QByteArray data;
        // Ties the later update to the item this read found. The test only passes it on and does
        // not look inside.
        std::shared_ptr<Keychain::Found> found;
        QCOMPARE(m_keychain.copyMatchingFound(query, &data, &found), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("first"));
        QVERIFY(found);
        if (removed) {
            if (confirmsAccess())
                QSKIP("another client may not remove what KeePassXC keeps from it");
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"),
                       {QStringLiteral("clear"), QStringLiteral("service"), query.service,
                        QStringLiteral("account"), query.account, QStringLiteral("access-group"),
                        *query.accessGroup});
            QVERIFY(tool.waitForFinished(10000));
            // Confirms that the item is gone before the update is tried. It is a plain read, so
            // found still refers to the removed item, which is the case under test.
            QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::ItemNotFound);
        }
        QCOMPARE(m_keychain.updateFound(found, query, "second"),
                 removed ? KeychainStatus::ItemNotFound : KeychainStatus::Success);
        // A read that fails leaves the buffer alone. Without this, the removed row would still
        // hold "first" and the comparison with an empty array would fail.
        data.clear();
        QCOMPARE(m_keychain.copyMatching(query, &data),
                 removed ? KeychainStatus::ItemNotFound : KeychainStatus::Success);
        QCOMPARE(data, removed ? QByteArray() : QByteArray("second"));
    }

    // The connection and session made ahead serve the operations that follow, however far the
    // preparation got before its handle went away; a second preparation meanwhile shares the
    // first. Each round starts from no connection object, as a new process does.
    void preparedOperations_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<bool>("endedAtOnce");
        QTest::newRow("kept through the operations") << 1 << false;
        // How far a preparation gets before its handle is dropped depends on timing, so twenty
        // rounds give it the chance to be ended at different points.
        QTest::newRow("ended at once, wherever it got to") << 20 << true;
    }

    void preparedOperations()
    {
        QFETCH(int, rounds);
        QFETCH(bool, endedAtOnce);
        if (confirmsAccess())
            QSKIP("KeePassXC lets a new connection read only what the user allowed it");
        const KeychainQuery query = freshQuery();
        QCOMPARE(m_keychain.add(query, "stored", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::Success);
        for (int round = 0; round < rounds; ++round) {
            // Drops libsecret's shared connection object. Otherwise the preparation could find the
            // one left by the add or by the round before, and would have nothing to do.
            secret_service_disconnect();
            std::shared_ptr<void> prepared = m_keychain.prepare();
            QVERIFY(prepared);
            // The second handle is a temporary that ends with this statement, so prepared is again
            // the only one the test holds. The reset below therefore really gives the preparation
            // up.
            QCOMPARE(m_keychain.prepare(), prepared);
            if (endedAtOnce)
                prepared.reset();
            QByteArray data;
            std::shared_ptr<Keychain::Found> found;
            QCOMPARE(m_keychain.copyMatchingFound(query, &data, &found), KeychainStatus::Success);
            QCOMPARE(data, QByteArray("stored"));
            QCOMPARE(m_keychain.updateFound(found, query, "written"), KeychainStatus::Success);
            QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
            QCOMPARE(data, QByteArray("written"));
            // Puts back the value each round expects to read first; without it the second round
            // would find "written".
            QCOMPARE(m_keychain.update(query, "stored"), KeychainStatus::Success);
        }
        // A preparation after the last one ended starts anew and ends cleanly.
        QVERIFY(m_keychain.prepare());
    }

    void accessGroupMatching()
    {
        const KeychainQuery grouped = freshQuery();
        QCOMPARE(m_keychain.add(grouped, "g", KeychainAccessibility::Unspecified), 0);
        // Copies of one query, so service and account stay the same and only the group differs.
        // Further calls of freshQuery() would change the service too, and would prove nothing
        // about groups.
        KeychainQuery anyGroup = grouped;
        anyGroup.accessGroup.reset();
        KeychainQuery otherGroup = grouped;
        otherGroup.accessGroup = QStringLiteral("other");
        QByteArray data;
        QCOMPARE(m_keychain.copyMatching(anyGroup, &data), 0);
        QCOMPARE(data, QByteArray("g"));
        QCOMPARE(m_keychain.copyMatching(otherGroup, &data), KeychainStatus::ItemNotFound);
        // The refused update matters as much as the read: a write under another group must not
        // reach this item, although service and account match.
        QCOMPARE(m_keychain.update(otherGroup, "x"), KeychainStatus::ItemNotFound);
    }

    // Other Secret Service clients see the item under the documented attributes.
    void readableBySecretTool()
    {
        if (confirmsAccess())
            QSKIP(
                "another client reads only what the user allowed it in KeePassXC's access dialog");
        const KeychainQuery query = freshQuery();
        QCOMPARE(m_keychain.add(query, "shared text", KeychainAccessibility::Unspecified), 0);
        QProcess tool;
        // All three attributes are spelled out here, so renaming one in the keychain fails this
        // test even if the keychain still reads its own items.
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("service"), query.service,
                    QStringLiteral("account"), query.account, QStringLiteral("access-group"),
                    *query.accessGroup});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("shared text"));
    }

    // An item another client stored, which KeePassXC keeps from this one until the user allows
    // it: locked, not absent; refused, not overwritten or duplicated; no dialog but the unlock's,
    // and after "Allow" this client reads it.
    void itemKeptFromThisClient()
    {
        if (!confirmsAccess())
            QSKIP("only KeePassXC confirms each client's access (LUMAVESPER_KEEPASSXC_CONFIRM=1)");
        const KeychainQuery query = freshQuery();
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=elsewhere"),
                    QStringLiteral("service"), query.service, QStringLiteral("account"),
                    query.account, QStringLiteral("access-group"), *query.accessGroup});
        QVERIFY(tool.waitForStarted());
        tool.write("stored elsewhere");
        // secret-tool reads the secret from its standard input until the end, so it would wait
        // forever if the channel stayed open.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(20000));
        QCOMPARE(tool.exitCode(), 0);

        // Taken before the three refused calls and compared after them: equal lists show that none
        // of them left a dialog open.
        const QStringList before = visibleWindows();
        QByteArray data("untouched");
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::InteractionNotAllowed);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(m_keychain.update(query, "overwritten"), KeychainStatus::InteractionNotAllowed);
        QCOMPARE(m_keychain.add(query, "second copy", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::InteractionNotAllowed);
        QCOMPARE(visibleWindows(), before);

        // The unlock asks: KeePassXC's access dialog, answered with its default, "Allow Selected".
        auto unlocked = std::make_shared<std::atomic<int>>(1);
        // unlock() does not return until the dialog is answered, and this thread has to answer it,
        // so the call runs on another one. The result is shared by value because a failed check
        // below leaves the test while the detached thread may still be waiting to store it. It
        // starts at 1, which is not Success, so the wait below cannot end early.
        std::thread([this, query, unlocked] { *unlocked = m_keychain.unlock(query); }).detach();
        QStringList dialog;
        // The assignment inside the condition keeps the window ids of the last try, so
        // dialog.first() is valid once the wait has succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(dialog = visibleWindows(QStringLiteral("Access Request"))).isEmpty(), 20000);
        // The key press below goes to whichever window has the focus, so the dialog must have it
        // first; --sync waits until it does.
        QProcess::execute(
            QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog.first()});
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(unlocked->load(), KeychainStatus::Success, 20000);
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("stored elsewhere"));
        // The allowance holds for this connection: writes land, and no second item appeared.
        QCOMPARE(m_keychain.update(query, "written here"), KeychainStatus::Success);
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("written here"));
    }

    // The item in a collection other than the default one, and that collection locked: locked,
    // not absent, and no write puts a second copy in the default collection.
    void itemInALockedSecondCollection()
    {
        // An unset variable counts as GNOME Keyring here, so the test also runs in a session that
        // does not name its store.
        if (qEnvironmentVariable("LUMAVESPER_KEYRING", QStringLiteral("gnome-keyring"))
            != u"gnome-keyring")
            QSKIP("a second collection made without a prompt needs GNOME Keyring's master-password "
                  "call");
        const QString service = QStringLiteral("/org/freedesktop/secrets");
        // A "plain" session carries secrets unencrypted, which lets the test fill in Secret values
        // directly, with no key exchange. The session must stay open, since the later calls name
        // it.
        const QDBusMessage opened =
            secrets(service, QStringLiteral("org.freedesktop.Secret.Service"),
                    QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        QCOMPARE(opened.arguments().size(), 2);
        const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
        const Secret password{session, {}, "second password", QStringLiteral("text/plain")};
        const QDBusMessage created = secrets(
            service, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("CreateWithMasterPassword"),
            {QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                          QStringLiteral("Second")}},
             QVariant::fromValue(password)});
        QCOMPARE(created.arguments().size(), 1);
        const QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(created.arguments().at(0));

        const KeychainQuery query = freshQuery();
        const StringMap attributes = attributesOf(query);
        // The item is made over D-Bus because the keychain's own add would not choose this
        // collection. It carries the attributes the keychain searches for, so the reads below
        // should find it wherever it is.
        const QDBusMessage item = secrets(
            collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
            QStringLiteral("CreateItem"),
            {QVariantMap{
                 {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("second")},
                 {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                  QVariant::fromValue(attributes)}},
             QVariant::fromValue(Secret{
                 session, {}, "kept in the second", QStringLiteral("application/octet-stream")}),
             false});
        QCOMPARE(item.arguments().size(), 2);
        QByteArray data;
        // A first read while the collection is open. It shows the item can be found at all, so the
        // later refusal can only come from the lock.
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("kept in the second"));

        // A watch sees the lock and the unlock made elsewhere, on this thread.
        int changes = 0;
        // The callback counts into a local variable. The watch is declared after it and so is
        // destroyed first, which means no callback can run once the counter is gone.
        const std::shared_ptr<void> watch = m_keychain.watch([&changes] { ++changes; });
        QVERIFY(watch);
        const QDBusMessage locked = secrets(
            service, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
            {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
        // The waiting macro runs the event loop, which is what delivers the change to the
        // callback. A plain check would look before it could arrive.
        QTRY_VERIFY(changes > 0);
        // Lock answers with the objects it locked at once and a prompt for the rest. Finding the
        // collection in the first list means it is locked now, without a dialog.
        QCOMPARE(qdbus_cast<QList<QDBusObjectPath>>(locked.arguments().value(0)),
                 QList<QDBusObjectPath>{collection});
        data = "untouched";
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::InteractionNotAllowed);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(m_keychain.update(query, "overwritten"), KeychainStatus::InteractionNotAllowed);
        // The add is the risky call: a store that merely found nothing would take it and create a
        // second item. The count at the end confirms that it did not.
        QCOMPARE(m_keychain.add(query, "second copy", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::InteractionNotAllowed);

        // Unlocked again (as the user would, with its password): the one item, unchanged.
        secrets(service,
                QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"),
                {QVariant::fromValue(collection), QVariant::fromValue(password)});
        // The blocking call above does not run the event loop, so the unlock has not been counted
        // yet when this is read. The wait below therefore needs a new change and not one left from
        // the lock.
        const int seen = changes;
        QTRY_VERIFY(changes > seen);
        QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("kept in the second"));
        QCOMPARE(m_keychain.update(query, "written"), KeychainStatus::Success);
        // The search covers every collection, locked or not, so a copy made in the default one
        // would raise this to 2.
        QCOMPARE(itemsOf(query).size(), 1);
    }
    // kwalletd5 cannot use about one session in 256: it derives another key than libsecret and
    // answers a write with "Can't find session", after CreateItem has made the item, empty. Such
    // a write still lands, in the one item. Each round starts from a new connection object, so a
    // new session, until the bus has shown the store turning one down.
    void writeThroughASessionTheStoreCannotUse_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("add") << false;
        QTest::newRow("update") << true;
    }

    void writeThroughASessionTheStoreCannotUse()
    {
        QFETCH(bool, existing);
        // Unlike the GNOME Keyring test, this one needs the variable to be set: an unset one reads
        // as empty and skips.
        if (qEnvironmentVariable("LUMAVESPER_KEYRING") != u"kwallet")
            QSKIP("only kwalletd5 turns down sessions libsecret has opened");
        QProcess monitor;
        // Only error messages are shown, so ordinary traffic on the bus does not have to be
        // searched through.
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--session"), QStringLiteral("type='error'")});
        QVERIFY(monitor.waitForStarted(10000));
        // A failed comparison or a skip returns from the middle of the test, and the guard ends
        // the monitor on those paths too.
        const auto stop = qScopeGuard([&] {
            monitor.kill();
            monitor.waitForFinished();
        });
        QByteArray seen;
        // Reading drains the monitor's output, so everything is gathered in seen. A text that
        // arrives in two pieces is still found, and one found once stays found.
        const auto shown = [&](const QByteArray &text) {
            seen += monitor.readAllStandardOutput();
            return seen.contains(text);
        };
        // The monitor reads the bus only once it has registered: call until it shows an answer.
        const QString probe = QStringLiteral("LumavesperMonitorProbe");
        // Each try calls a method that does not exist, and the bus answers with an error naming
        // it. The comma expression then waits up to 100 ms for the monitor and looks for that
        // name. Starting the rounds sooner could miss the very error they wait for.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), probe)),
             monitor.waitForReadyRead(100), shown(probe.toLatin1())),
            10000);

        const KeychainQuery query = freshQuery();
        if (existing)
            QCOMPARE(m_keychain.add(query, "first", KeychainAccessibility::AfterFirstUnlock),
                     KeychainStatus::Success);
        // At about one bad session in 256 and at least one new session a round, 2000 rounds miss
        // it with a chance of roughly e^(-7.8), or 0.04 percent.
        constexpr int maximumRounds = 2000;
        int round = 0;
        for (; round < maximumRounds && !shown("Can't find session"); ++round) {
            // The value differs in each round, so a write that was lost shows up as the previous
            // round's value.
            const QByteArray written = "round " + QByteArray::number(round);
            secret_service_disconnect();
            if (existing) {
                QCOMPARE(m_keychain.update(query, written), KeychainStatus::Success);
            } else {
                // The add has to create an item each time, so the one from the round before is
                // deleted; left in place, it would make the add a duplicate. In round 0 the list
                // is empty and nothing is deleted.
                for (const QDBusObjectPath &item : itemsOf(query))
                    secrets(item.path(), QStringLiteral("org.freedesktop.Secret.Item"),
                            QStringLiteral("Delete"), {});
                QCOMPARE(m_keychain.add(query, written, KeychainAccessibility::AfterFirstUnlock),
                         KeychainStatus::Success);
            }
            // A write tried again after the refusal could leave the empty item beside the full
            // one. A count of 1 rules that out.
            QCOMPARE(itemsOf(query).size(), 1);
            // The read gets a new connection as well, so it does not depend on the session that
            // has just written.
            secret_service_disconnect();
            QByteArray data;
            QCOMPARE(m_keychain.copyMatching(query, &data), KeychainStatus::Success);
            QCOMPARE(data, written);
            // Takes in whatever the monitor has already sent, without waiting. An error that
            // arrives later is seen after a following round, which costs only an extra round.
            monitor.waitForReadyRead(0);
        }
        // Without a refusal the case was never met, so the test reports a skip and not a pass.
        if (round == maximumRounds)
            QSKIP("the store turned down no session in this many rounds");
        // The loop counts up before it looks at the monitor again: a refusal seen at the end of
        // the pass with round at 6 is reported as 7, the number of rounds done.
        qInfo("the store turned down a session in round %d", round);
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
