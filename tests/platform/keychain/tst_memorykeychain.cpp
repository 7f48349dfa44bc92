/*
 * Checks the in-memory keychain by driving it through the same add, read and update calls as a
 * real store and then looking at its items, call log and remaining script. Each test makes its own
 * keychain, so no items or scripted statuses pass from one to the next. Within a test the order of
 * calls matters, because later expectations build on what earlier calls stored or used up.
 */
#include "platform/keychain/memorykeychain.h"

#include <QTest>

using Op = MemoryKeychain::Operation;

class TestMemoryKeychain : public QObject
{
    Q_OBJECT

private:
    // Calls with the same group describe the same item. Passing std::nullopt leaves the group out,
    // which is not the same as leaving out the argument, since that gives "G".
    static KeychainQuery query(std::optional<QString> group = QStringLiteral("G"))
    {
        return {QStringLiteral("svc"), QStringLiteral("acct"), std::move(group), true};
    }

private Q_SLOTS:
    void behavesLikeAStore()
    {
        MemoryKeychain keychain;
        // A marker value: a read that finds nothing must leave the caller's buffer as it was, not
        // clear it.
        QByteArray data("untouched");
        QCOMPARE(keychain.copyMatching(query(), &data), KeychainStatus::ItemNotFound);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(keychain.update(query(), "x"), KeychainStatus::ItemNotFound);

        QCOMPARE(keychain.add(query(), "one", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::Success);
        // The data differs from the first add, so the duplicate is judged by the query alone. The
        // read below shows "one" was kept.
        QCOMPARE(keychain.add(query(), "two", KeychainAccessibility::AfterFirstUnlock),
                 KeychainStatus::DuplicateItem);
        QCOMPARE(keychain.copyMatching(query(), &data), KeychainStatus::Success);
        QCOMPARE(data, QByteArray("one"));

        QCOMPARE(keychain.update(query(), "three"), KeychainStatus::Success);
        // The update replaced the data in place: still one item, with the accessibility given at
        // the add, since update takes none.
        QCOMPARE(keychain.items().size(), 1);
        QCOMPARE(keychain.items().constFirst().data, QByteArray("three"));
        QCOMPARE(keychain.items().constFirst().accessibility,
                 KeychainAccessibility::AfterFirstUnlock);
    }

    void accessGroupMatching()
    {
        MemoryKeychain keychain;
        QCOMPARE(keychain.add(query(), "grouped", KeychainAccessibility::Unspecified), 0);
        QByteArray data;
        // A query without a group matches any group; one with another group matches nothing.
        QCOMPARE(keychain.copyMatching(query(std::nullopt), &data), 0);
        QCOMPARE(data, QByteArray("grouped"));
        QCOMPARE(keychain.copyMatching(query(QStringLiteral("other")), &data),
                 KeychainStatus::ItemNotFound);
        // Without a group, an add is a separate item.
        QCOMPARE(keychain.add(query(std::nullopt), "private", KeychainAccessibility::Unspecified),
                 0);
        QCOMPARE(keychain.items().size(), 2);
        // With no match, item() gives an empty result, so it must be tested before it is
        // dereferenced.
        QVERIFY(!keychain.item(query(QStringLiteral("other"))));
        QCOMPARE(keychain.item(query())->data, QByteArray("grouped"));
    }

    void scriptedStatusesFailWithoutEffect()
    {
        MemoryKeychain keychain;
        // One entry is used per call, in order: the first add gets MissingEntitlement, the second
        // add 0 and the first update -61. The fourth call finds the script empty.
        keychain.scriptStatuses({KeychainStatus::MissingEntitlement, 0, -61});
        QCOMPARE(keychain.add(query(), "a", KeychainAccessibility::Unspecified),
                 KeychainStatus::MissingEntitlement);
        QVERIFY(keychain.items().isEmpty());
        QCOMPARE(keychain.pendingStatuses(), (QList<int>{0, -61}));
        // A scripted 0 acts on the store as usual.
        QCOMPARE(keychain.add(query(), "b", KeychainAccessibility::Unspecified), 0);
        QCOMPARE(keychain.update(query(), "c"), -61);
        QCOMPARE(keychain.item(query())->data, QByteArray("b"));
        // Script used up: natural behaviour again.
        QCOMPARE(keychain.update(query(), "d"), 0);
        QCOMPARE(keychain.item(query())->data, QByteArray("d"));

        const QList<MemoryKeychain::Call> calls = keychain.calls();
        // Two adds and two updates. Failed calls are logged as well, while looking through
        // items(), item() and pendingStatuses() adds nothing.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[0].operation, Op::Add);
        QCOMPARE(calls[0].status, KeychainStatus::MissingEntitlement);
        QCOMPARE(calls[1].data, QByteArray("b"));
        QCOMPARE(calls[2].operation, Op::Update);
        QCOMPARE(calls[2].status, -61);
        QCOMPARE(calls[3].status, 0);
        keychain.clearCalls();
        QVERIFY(keychain.calls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMemoryKeychain)
#include "tst_memorykeychain.moc"
