#include "platform/keychain/keychain.h"

#include <QProcess>
#include <QTest>
#include <QUuid>

// Runs against the session's real Secret Service daemon (scripts/with-session provides one).
class TestSecretServiceKeychain : public QObject
{
    Q_OBJECT

private:
    static KeychainQuery freshQuery(std::optional<QString> group = QStringLiteral("T.group"))
    {
        return {QStringLiteral("com.lumavesper.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                QStringLiteral("state"), std::move(group), true};
    }

    SecretServiceKeychain m_keychain;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
    }

    void missingItem()
    {
        QByteArray data("untouched");
        QCOMPARE(m_keychain.copyMatching(freshQuery(), &data), KeychainStatus::ItemNotFound);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(m_keychain.update(freshQuery(), "x"), KeychainStatus::ItemNotFound);
    }

    void addReadUpdate()
    {
        const KeychainQuery query = freshQuery();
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

    void accessGroupMatching()
    {
        const KeychainQuery grouped = freshQuery();
        QCOMPARE(m_keychain.add(grouped, "g", KeychainAccessibility::Unspecified), 0);
        KeychainQuery anyGroup = grouped;
        anyGroup.accessGroup.reset();
        KeychainQuery otherGroup = grouped;
        otherGroup.accessGroup = QStringLiteral("other");
        QByteArray data;
        QCOMPARE(m_keychain.copyMatching(anyGroup, &data), 0);
        QCOMPARE(data, QByteArray("g"));
        QCOMPARE(m_keychain.copyMatching(otherGroup, &data), KeychainStatus::ItemNotFound);
        QCOMPARE(m_keychain.update(otherGroup, "x"), KeychainStatus::ItemNotFound);
    }

    // Other Secret Service clients see the item under the documented attributes.
    void readableBySecretTool()
    {
        const KeychainQuery query = freshQuery();
        QCOMPARE(m_keychain.add(query, "shared text", KeychainAccessibility::Unspecified), 0);
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("service"), query.service,
                    QStringLiteral("account"), query.account, QStringLiteral("access-group"),
                    *query.accessGroup});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("shared text"));
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
