// The files the desktop reads, as the build folder holds them for installation: the desktop
// entry and the metainfo pass their validators and agree with each other and with the icons.
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString share = QStringLiteral(LUMAVESPER_BUILD_DIR "/share");
const QString desktopFile = share + QStringLiteral("/applications/com.lumavesper.app.desktop");
const QString metainfoFile = share + QStringLiteral("/metainfo/com.lumavesper.app.metainfo.xml");

std::pair<int, QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return {-1, process.readAll()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll()};
}

} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void desktopEntry()
    {
        const auto [status, output] = run(QStringLiteral("desktop-file-validate"), {desktopFile});
        QVERIFY2(status == 0 && output.trimmed().isEmpty(), output);

        QSettings entry(desktopFile, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("lumavesper"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(),
                 QStringLiteral("com.lumavesper.app"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Lumavesper"));
        // The launcher shows that the app is starting and hands it a token to come to the front
        // with; a second launch reaches the running app over the session bus.
        QCOMPARE(entry.value(QStringLiteral("StartupNotify")).toString(), QStringLiteral("true"));
        QCOMPARE(entry.value(QStringLiteral("DBusActivatable")).toString(), QStringLiteral("true"));
        entry.endGroup();

        // The bus starts the installed app for the desktop entry's name.
        QSettings service(share + QStringLiteral("/dbus-1/services/com.lumavesper.app.service"),
                          QSettings::IniFormat);
        service.beginGroup(QStringLiteral("D-BUS Service"));
        QCOMPARE(service.value(QStringLiteral("Name")).toString(),
                 QStringLiteral("com.lumavesper.app"));
        QVERIFY(service.value(QStringLiteral("Exec"))
                    .toString()
                    .endsWith(QLatin1String("/bin/lumavesper")));
    }

    void metainfo()
    {
        const auto [status, output] = run(QStringLiteral("appstreamcli"),
                                          {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                           QStringLiteral("--pedantic"), metainfoFile});
        QVERIFY2(status == 0, output);

        // The first <id>, <launchable> and <release> (the newest, which must be the version built).
        QFile file(metainfoFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable, release;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"id" && id.isEmpty())
                id = xml.readElementText();
            else if (xml.name() == u"launchable" && launchable.isEmpty())
                launchable = xml.readElementText();
            else if (xml.name() == u"release" && release.isEmpty())
                release = xml.attributes().value(QLatin1String("version")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, QStringLiteral("com.lumavesper.app"));
        QCOMPARE(launchable, QStringLiteral("com.lumavesper.app.desktop"));
        QCOMPARE(release, QStringLiteral(LUMAVESPER_VERSION));
    }

    void icons_data()
    {
        QTest::addColumn<int>("size");
        for (const QString &size : QStringLiteral(LUMAVESPER_ICON_SIZES).split(u' '))
            QTest::addRow("%sx%s", qPrintable(size), qPrintable(size)) << size.toInt();
    }

    void icons()
    {
        QFETCH(int, size);
        const QImage icon(
            share + QStringLiteral("/icons/hicolor/%1x%1/apps/com.lumavesper.app.png").arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
        // The mark's rounded corners are clear, its middle is drawn.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    void scalableIcon()
    {
        QFile svg(share + QStringLiteral("/icons/hicolor/scalable/apps/com.lumavesper.app.svg"));
        QFile mark(QStringLiteral(LUMAVESPER_SOURCE_DIR "/app/ui/art/mark.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly) && mark.open(QIODevice::ReadOnly));
        QCOMPARE(svg.readAll(), mark.readAll());
    }
};

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
