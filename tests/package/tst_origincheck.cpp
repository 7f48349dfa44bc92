// The configure step's check of the Chromium-family origins: only what Chromium can match.
#include <QProcess>
#include <QTest>

// Each row of check_data is one origin list, handed as TEXT to check-origins.cmake in a cmake
// process of its own, and the exit code tells whether the script took it. A refusal must also name
// the setting and the required form of the id, so a script that breaks for another reason does not
// pass as a refusal.
class TestOriginCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The letters a to p twice, 32 in all, so a row can break a single rule: left(31) + "q"
        // keeps the length but leaves the range, left(31) alone is one short.
        const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("one") << "chrome-extension://" + id + "/" << true;
        QTest::newRow("two, spaced")
            << "chrome-extension://" + id + "/, chrome-extension://" + QString(32, u'p') + "/"
            << true;
        // This id has exactly 32 letters, so only letters past p, such as u and v, can refuse it.
        QTest::newRow("the old placeholder")
            << QStringLiteral("chrome-extension://lumavesperextensionidplaceholder/") << false;
        QTest::newRow("no final slash") << "chrome-extension://" + id << false;
        QTest::newRow("bare id") << id << false;
        QTest::newRow("letter past p") << "chrome-extension://" + id.left(31) + "q/" << false;
        QTest::newRow("31 letters") << "chrome-extension://" + id.left(31) + "/" << false;
        QTest::newRow("capitals") << "chrome-extension://" + id.toUpper() + "/" << false;
        QTest::newRow("wildcard") << QStringLiteral("chrome-extension://*/") << false;
        QTest::newRow("other scheme") << "https://" + id + "/" << false;
        // A good first entry must not hide a bad later one.
        QTest::newRow("one good, one bad") << "chrome-extension://" + id + "/,x" << false;
    }

    void check()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"),
                    {QStringLiteral("-DTEXT=") + text, QStringLiteral("-P"),
                     QStringLiteral(LUMAVESPER_SOURCE_DIR "/tests/package/check-origins.cmake")});
        QVERIFY(cmake.waitForFinished(60000));
        const QByteArray output = cmake.readAll();
        QVERIFY2((cmake.exitCode() == 0) == accepted, output.constData());
        if (!accepted)
            QVERIFY2(output.contains("LUMAVESPER_EXTENSION_ORIGINS")
                         && output.contains("32 letters a to p"),
                     output.constData());
    }
};

QTEST_GUILESS_MAIN(TestOriginCheck)
#include "tst_origincheck.moc"
