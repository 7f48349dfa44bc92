// lupdate reads every source without a warning, and the committed source-language file
// (translations/lumavesper_en.ts) holds exactly the texts it finds.
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// "context\nsource" of every message.
QSet<QString> messages(const QString &tsFile)
{
    // Entries that share context and source collapse into one, and translations are not compared.
    // An unreadable file gives an empty set.
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QSet<QString> out;
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // In a .ts file the context's name comes before its messages, so the last name read
        // belongs to each source that follows.
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"source")
            out.insert(context + u'\n' + xml.readElementText());
    }
    // A malformed file counts as empty, not as the part read before the error.
    return xml.hasError() ? QSet<QString>() : out;
}

} // namespace

class TestLupdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanAndCurrent()
    {
        // lupdate writes into a temporary folder, so the committed file stays untouched.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ts = dir.filePath(QStringLiteral("lumavesper_en.ts"));
        QStringList arguments = QStringLiteral(LUMAVESPER_LUPDATE_OPTIONS).split(u'|');
        // With -silent, whatever lupdate still prints is taken as a complaint. The "@" makes it
        // read the source paths from a list file.
        arguments << QStringLiteral("-silent") << QStringLiteral("@" LUMAVESPER_LUPDATE_SOURCES)
                  << QStringLiteral("-ts") << ts;
        QProcess lupdate;
        lupdate.start(QStringLiteral(LUMAVESPER_LUPDATE), arguments);
        QVERIFY(lupdate.waitForFinished(120000));
        QCOMPARE(lupdate.exitCode(), 0);
        const QByteArray complaints =
            lupdate.readAllStandardError() + lupdate.readAllStandardOutput();
        QVERIFY2(complaints.trimmed().isEmpty(), complaints.constData());

        const QSet<QString> found = messages(ts);
        // Guards against two empty sets comparing as equal, for instance when no sources were
        // read.
        QVERIFY(found.size() > 20);
        const QSet<QString> committed =
            messages(QStringLiteral(LUMAVESPER_SOURCE_DIR "/translations/lumavesper_en.ts"));
        // subtract() changes the set it is called on, so each difference works on a copy.
        QStringList missing = QSet<QString>(found).subtract(committed).values();
        QStringList stale = QSet<QString>(committed).subtract(found).values();
        // QSet has no fixed order; sorting keeps the failure report the same from run to run.
        missing.sort();
        stale.sort();
        QVERIFY2(
            missing.isEmpty() && stale.isEmpty(),
            qPrintable(
                QStringLiteral(
                    "translations/lumavesper_en.ts is out of date; run "
                    "`cmake --build build --target update_translations`.\nmissing:\n%1\nstale:\n%2")
                    .arg(missing.join(u'\n'), stale.join(u'\n'))));
    }
};

QTEST_GUILESS_MAIN(TestLupdate)
#include "tst_lupdate.moc"
