#include "platform/keychain/keychain.h"
#include "shared-state/sharedstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The shared record on the session's real Secret Service (scripts/with-session provides one).
class TestSharedStateSecretService : public QObject
{
    Q_OBJECT

private:
    // Every caller expects a stored value. kwalletd5 now and then refuses a client's session keys
    // (the refusal the keychain itself retries) or answers a search with nothing for a moment;
    // secret-tool does neither retry, so an empty answer is asked again. A value that was
    // really never stored stays empty and fails the caller.
    static QByteArray secretToolLookup(const QString &account = QStringLiteral("state"))
    {
        QByteArray out;
        for (int attempt = 0; attempt < 3 && out.isEmpty(); ++attempt) {
            if (attempt > 0) {
                qWarning("secret-tool lookup answered nothing, asked again");
                QTest::qWait(200);
            }
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"),
                       {QStringLiteral("lookup"), QStringLiteral("service"),
                        QStringLiteral("com.lumavesper.shared"), QStringLiteral("account"),
                        account});
            tool.waitForFinished(10000);
            out = tool.readAllStandardOutput();
        }
        return out;
    }

    // A store refused the same way (kwalletd5 turning down secret-tool's session) is tried again;
    // one that keeps failing still fails the caller.
    static void secretToolStore(const QByteArray &value)
    {
        int exitCode = -1;
        for (int attempt = 0; attempt < 3 && exitCode != 0; ++attempt) {
            if (attempt > 0) {
                qWarning("secret-tool store failed, tried again");
                QTest::qWait(200);
            }
            // Onto no item: KeePassXC never completes a store that replaces one.
            QProcess clear;
            clear.start(QStringLiteral("secret-tool"),
                        {QStringLiteral("clear"), QStringLiteral("service"),
                         QStringLiteral("com.lumavesper.shared"), QStringLiteral("account"),
                         QStringLiteral("state")});
            QVERIFY(clear.waitForFinished(10000));
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"),
                       {QStringLiteral("store"), QStringLiteral("--label=test"),
                        QStringLiteral("service"), QStringLiteral("com.lumavesper.shared"),
                        QStringLiteral("account"), QStringLiteral("state"),
                        QStringLiteral("access-group"),
                        QStringLiteral("K4TQ8NJ2HR.com.lumavesper.shared")});
            tool.waitForStarted();
            tool.write(value);
            tool.closeWriteChannel();
            QVERIFY(tool.waitForFinished(10000));
            exitCode = tool.exitCode();
            if (exitCode != 0)
                qWarning("secret-tool store: %s", tool.readAllStandardError().constData());
        }
        QCOMPARE(exitCode, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus with a Secret Service (run under scripts/with-session)");
        SharedState::setKeychain(nullptr);
    }

    void saveLoadRoundTrip()
    {
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        SharedState::setAccount(
            record, SharedState::Account{QStringLiteral("tok"), QStringLiteral("a@b.c")},
            1700000000000.5);
        SharedState::setPick(record, QStringLiteral("scene"), QStringLiteral("aurora"),
                             1700000000001.0);
        record.insert(QStringLiteral("unknown"), QJsonObject{{QStringLiteral("kept"), true}});
        SharedState::save(record);

        const SharedState::Record loaded = SharedState::load();
        QVERIFY(!loaded.loadFailed());
        QCOMPARE(loaded.object(), record.object());
        QCOMPARE(SharedState::account(),
                 (SharedState::Account{QStringLiteral("tok"), QStringLiteral("a@b.c")}));
        QCOMPARE(SharedState::pendingPick(),
                 (SharedState::SkinRef{QStringLiteral("scene"), QStringLiteral("aurora")}));
        // Stored as compact UTF-8 JSON under the documented attributes.
        QCOMPARE(secretToolLookup(), *SharedState::serialize(record.object()));
    }

    void notAnObjectIsReplaced()
    {
        secretToolStore("not json at all");
        SharedState::Record record = SharedState::load();
        QVERIFY(!record.loadFailed());
        QVERIFY(record.object().isEmpty());
        SharedState::setSeen(record, 5);
        SharedState::save(record);
        QCOMPARE(secretToolLookup(), QByteArray("{\"extSeenAt\":5}"));
        // What it held is kept aside in an item of its own, for a person or a newer version.
        const QString aside = SharedState::keptAsideQuery("not json at all").account;
        QVERIFY(aside.startsWith(u"state.unreadable."));
        QCOMPARE(secretToolLookup(aside), QByteArray("not json at all"));
    }

    // Whatever a string holds, the record reads back as written on every provider: KeePassXC
    // expands placeholders in text it keeps as a password and refuses any that holds a
    // reference.
    void textReadsBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("attribute placeholder") << QStringLiteral("}{S:account}");
        QTest::newRow("title placeholder") << QStringLiteral("}{TITLE}");
        QTest::newRow("reference") << QStringLiteral("{REF:P@I:0123456789ABCDEF0123456789ABCDEF}");
        QTest::newRow("lone braces and escapes") << QStringLiteral("{\\u007b}\"{{}}\\");
        QTest::newRow("url placeholder")
            << QStringLiteral("{URL}{USERNAME}{PASSWORD}{NOTES}{UUID}");
        QTest::newRow("non-ascii") << QStringLiteral("é{T}ü");
    }

    void textReadsBackExactly()
    {
        QFETCH(QString, text);
        SharedState::Record record;
        SharedState::setAccount(record, SharedState::Account{text, text}, 1700000000000.5);
        SharedState::setPick(record, QStringLiteral("workshop"), text, 1700000000001.0);
        SharedState::setSource(record,
                               QJsonObject{{SharedState::Key::kind, QStringLiteral("scene")},
                                           {SharedState::Key::id, text}});
        // A member written by a newer version, whose key holds the text too.
        record.insert(text, QJsonObject{{QStringLiteral("later"), QJsonArray{text, 1.5}}});
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        const SharedState::Record loaded = SharedState::load();
        QVERIFY(!loaded.loadFailed());
        QCOMPARE(loaded.object(), record.object());
        // Again through a merge that keeps what it does not know.
        const SharedState::Modified merged =
            SharedState::modify([](SharedState::Record &r) { SharedState::setSeen(r, 3.0); });
        QCOMPARE(merged.outcome, SharedState::WriteOutcome::Saved);
        SharedState::setSeen(record, 3.0);
        QCOMPARE(SharedState::load().object(), record.object());
        // Other clients read the stored form as the same JSON.
        QCOMPARE(QJsonDocument::fromJson(secretToolLookup()).object(), record.object());
    }

    // A record stored the old way (text, literal braces) reads as it is, and the next save
    // writes it in the stored form.
    void oldRecordIsRewritten()
    {
        const QByteArray old = "{\"account\":{\"email\":\"a@b.c\",\"token\":\"t{1}\"},"
                               "\"accountAt\":5,\"x\":{\"y\":\"}\"}}";
        secretToolStore(old);
        SharedState::Record record = SharedState::load();
        QCOMPARE(record.object(), QJsonDocument::fromJson(old).object());
        QCOMPARE(SharedState::account(record),
                 (SharedState::Account{QStringLiteral("t{1}"), QStringLiteral("a@b.c")}));
        SharedState::setSeen(record, 9.0);
        QCOMPARE(SharedState::save(record), KeychainStatus::Success);
        const QByteArray stored = secretToolLookup();
        QCOMPARE(stored, *SharedState::serialize(record.object()));
        QVERIFY2(stored.contains("\"t\\u007b1\\u007d\"") && stored.contains("\"\\u007d\""),
                 stored.constData());
        QCOMPARE(SharedState::load().object(), record.object());
    }

    // Separate processes, each changing only its own key under the lock, lose nothing, also
    // when half of them run with another environment (as a host that a browser started may).
    void concurrentWritersLoseNothing_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value"); // empty: unset
        QTest::newRow("same environment") << QString() << QString();
        QTest::newRow("half without XDG_RUNTIME_DIR") << u"XDG_RUNTIME_DIR"_qs << QString();
        QTest::newRow("half with another XDG_CACHE_HOME") << u"XDG_CACHE_HOME"_qs << u"cache"_qs;
        QTest::newRow("half with another HOME") << u"HOME"_qs << u"home"_qs;
    }

    void concurrentWritersLoseNothing()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QTemporaryDir scratch;
        QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
        if (value.isEmpty()) {
            other.remove(variable);
        } else {
            QVERIFY(QDir().mkpath(scratch.path() + u'/' + value));
            other.insert(variable, scratch.path() + u'/' + value);
        }
        SharedState::save(SharedState::Record());
        constexpr int writers = 16;
        constexpr int rounds = 5;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < writers; ++i) {
            auto p = std::make_unique<QProcess>();
            if (!variable.isEmpty() && i % 2)
                p->setProcessEnvironment(other);
            p->start(QStringLiteral(SHAREDWRITER),
                     {QStringLiteral("w%1").arg(i), QString::number(rounds)});
            processes.push_back(std::move(p));
        }
        for (auto &p : processes) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const SharedState::Record record = SharedState::load();
        QCOMPARE(record.object().size(), writers);
        for (int i = 0; i < writers; ++i)
            QCOMPARE(record.value(QStringLiteral("w%1").arg(i)).toInt(), rounds);
    }
};

QTEST_GUILESS_MAIN(TestSharedStateSecretService)
#include "tst_sharedstate_secretservice.moc"
