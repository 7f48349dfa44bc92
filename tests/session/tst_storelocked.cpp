#include "app/session/session.h"
#include "tests/support/nativemessage.h"
#include "tests/support/busywindow.h"
#include "platform/keychain/keychain.h"
#include "shared-state/sharedstate.h"
#include "tests/support/secretservicetypes.h"
#include "tests/session/sessionwait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QPasswordDigestor>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

using StringMap = QMap<QString, QString>;

namespace {

const QString provider =
    qEnvironmentVariable("LUMAVESPER_KEYRING", QStringLiteral("gnome-keyring"));

QDBusMessage callOn(const QString &service, const QString &path, const QString &interface,
                    const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

QDBusMessage secrets(const QString &path, const QString &interface, const QString &method,
                     const QVariantList &args)
{
    return callOn(QStringLiteral("org.freedesktop.secrets"), path, interface, method, args);
}

QVariant property(const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = secrets(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

QString defaultCollection()
{
    const QDBusMessage reply = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                       QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return reply.arguments().isEmpty()
        ? QString()
        : qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
}

bool defaultLocked()
{
    return property(defaultCollection(), QStringLiteral("org.freedesktop.Secret.Collection"),
                    QStringLiteral("Locked"))
        .toBool();
}

// Items with the shared item's attributes in unlocked collections, searched collection by
// collection: the service-wide search would show KeePassXC's unlock dialog.
int readableItems()
{
    const StringMap attributes{
        {QStringLiteral("service"), QString::fromLatin1(SharedState::service)},
        {QStringLiteral("account"), QString::fromLatin1(SharedState::accountName)}};
    int count = 0;
    const QVariant collections =
        property(QStringLiteral("/org/freedesktop/secrets"),
                 QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections"));
    for (const QDBusObjectPath &collection : qdbus_cast<QList<QDBusObjectPath>>(collections)) {
        if (property(collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                     QStringLiteral("Locked"))
                .toBool())
            continue;
        const QDBusMessage reply =
            secrets(collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                    QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
        if (!reply.arguments().isEmpty())
            count += int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst()).size());
    }
    return count;
}

// Top-level windows on the display, or -1 without one.
int windowCount()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return -1;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral(".")});
    xdotool.waitForFinished(10000);
    return int(xdotool.readAllStandardOutput().count('\n'));
}

// Types `text` and Return into the dialog of that title, when one is showing.
bool typeIntoDialog(const QString &title, const QString &text)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // The dialog may take a while on a loaded machine.
    QList<QByteArray> windows;
    for (QDeadlineTimer deadline(15000); !deadline.hasExpired(); QTest::qWait(100)) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), title});
        search.waitForFinished(10000);
        windows = search.readAllStandardOutput().split('\n');
        if (!windows.value(0).isEmpty())
            break;
    }
    if (windows.value(0).isEmpty())
        return false;
    const QString window = QString::fromLatin1(windows.first());
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    QProcess::execute(
        QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}

// Unlocks the store the way its user would, with the session's password and no dialog of ours.
bool unlockAsUser()
{
    const QString password = qEnvironmentVariable("LUMAVESPER_KEYRING_PASSWORD");
    const QString collection = defaultCollection();
    if (provider == QLatin1String("keepassxc")) {
        callOn(QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("/keepassxc"),
               QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("openDatabase"),
               {qEnvironmentVariable("LUMAVESPER_KEEPASSXC_DATABASE"), password});
    } else if (provider == QLatin1String("kwallet")
               && typeIntoDialog(QStringLiteral("KDE Wallet Service"), password)) {
        // The unlock the app asked for shows kwalletd5's password dialog: answered as a user would.
    } else if (provider == QLatin1String("kwallet")) {
        QFile saltFile(qEnvironmentVariable("XDG_DATA_HOME")
                       + QStringLiteral("/kwalletd/kdewallet.salt"));
        if (!saltFile.open(QIODevice::ReadOnly))
            return false;
        const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha512, password.toUtf8(), saltFile.readAll(), 50000, 56);
        callOn(QStringLiteral("org.kde.kwalletd5"), QStringLiteral("/modules/kwalletd5"),
               QStringLiteral("org.kde.KWallet"), QStringLiteral("pamOpen"),
               {QStringLiteral("kdewallet"), hash, 0});
        // The wallet is open; its collection opens for the asking, with no dialog.
        const QDBusMessage reply =
            secrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Unlock"),
                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
        if (reply.arguments().size() == 2) {
            const QString prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
            if (prompt != QLatin1String("/"))
                secrets(prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                        QStringLiteral("Prompt"), {QString()});
        }
    } else {
        const QDBusMessage session =
            secrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (session.arguments().size() != 2)
            return false;
        const Secret secret{qdbus_cast<QDBusObjectPath>(session.arguments().at(1)),
                            {},
                            password.toUtf8(),
                            QStringLiteral("text/plain")};
        secrets(QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"),
                {QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(secret)});
    }
    QDeadlineTimer deadline(20000);
    while (defaultLocked() && !deadline.hasExpired())
        QTest::qWait(50);
    return !defaultLocked();
}

} // namespace

// A locked store on each provider (scripts/with-session --keyring=...): nothing waits for a
// dialog, locked is not read as "no record", nothing is written over the stored record, and an
// unlock brings the account back.
class TestStoreLocked : public QObject
{
    Q_OBJECT

private:
    SharedState::Record m_record;

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<StringMap>();
        qDBusRegisterMetaType<Secret>();
        // Only ever lock a throwaway store, never a real desktop's.
        QCOMPARE(qgetenv("LUMAVESPER_IN_SESSION"), QByteArray("1"));
        SharedState::setKeychain(nullptr);

        m_record = SharedState::Record(
            QJsonDocument::fromJson(
                "{\"account\":{\"token\":\"tok{S:account}\",\"email\":\"a@example.com\"},"
                "\"accountAt\":100,"
                "\"pick\":{\"source\":{\"kind\":\"scene\",\"id\":\"S\"},\"at\":5}}")
                .object());
        QCOMPARE(SharedState::save(m_record), KeychainStatus::Success);
        QCOMPARE(SharedState::load().object(), m_record.object());
        QCOMPARE(readableItems(), 1);

        const QDBusMessage reply = secrets(
            QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())})});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // KeePassXC locks through a prompt, which shows nothing.
        if (reply.arguments().size() == 2) {
            const QString prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
            if (prompt != QLatin1String("/"))
                secrets(prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                        QStringLiteral("Prompt"), {QString()});
        }
        QTRY_VERIFY(defaultLocked());
        QCOMPARE(readableItems(), 0);
    }

    // Locked, not missing, whether or not the provider lists the locked item.
    void keychainReportsLocked()
    {
        SecretServiceKeychain keychain;
        QByteArray data("untouched");
        QCOMPARE(keychain.copyMatching(SharedState::baseQuery(), &data),
                 KeychainStatus::InteractionNotAllowed);
        QCOMPARE(data, QByteArray("untouched"));
        QCOMPARE(keychain.update(SharedState::baseQuery(), "{}"),
                 KeychainStatus::InteractionNotAllowed);
        QCOMPARE(
            keychain.add(SharedState::baseQuery(), "{}", KeychainAccessibility::AfterFirstUnlock),
            KeychainStatus::InteractionNotAllowed);
        const SharedState::Record record = SharedState::load();
        QCOMPARE(record.loadStatus(), KeychainStatus::InteractionNotAllowed);
    }

    // The host answers from what it has at once: no call of its waits behind the provider's
    // unlock dialog (25 s), and no dialog opens on the display.
    void hostRepliesWithoutADialog()
    {
        const int windowsBefore = windowCount();
        QProcess host;
        host.start(QStringLiteral(LUMAVESPER_BIN_DIR "/lumavesper-extension"),
                   {QStringLiteral("chrome-extension://test/")});
        QVERIFY(host.waitForStarted());
        const QByteArray message =
            "{\"type\":\"sync\",\"seenAt\":5,\"accountAt\":1,\"account\":null}";
        host.write(nativeMessageFrame(message));
        host.closeWriteChannel();
        // Far below the provider's 25 s dialog wait, far above a loaded machine's start-up.
        QVERIFY(host.waitForFinished(15000));
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(QJsonDocument::fromJson(host.readAllStandardOutput().mid(4)).object(),
                 QJsonDocument::fromJson(
                     "{\"type\":\"sync\",\"accountAt\":1,\"account\":null,\"pick\":null}")
                     .object());
        QTest::qWait(500); // a dialog shown late
        QCOMPARE(windowCount(), windowsBefore);
        QVERIFY(defaultLocked());
    }

    // The app shows the locked store as locked and keeps drawing; once the user unlocks it, the
    // account kept there shows, and nothing was written over it meanwhile.
    void appShowsLockedThenTheAccount()
    {
        BusyWindow window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        Session session;

        LVTest::wait(session.loaded());
        QVERIFY(session.storeLocked());
        QVERIFY(!session.account());
        const int framesBefore = window.frames;
        QTRY_VERIFY(window.frames > framesBefore + 30);

        QVERIFY(unlockAsUser());
        // Through the unlock the session asked for, or the store saying it changed: no reload of
        // the test's.
        QTRY_VERIFY_WITH_TIMEOUT(session.signedIn(), 20000);
        QVERIFY(!session.storeLocked());
        QCOMPARE(session.account(),
                 (SharedState::Account{QStringLiteral("tok{S:account}"),
                                       QStringLiteral("a@example.com")}));
        QCOMPARE(SharedState::load().object(), m_record.object());
        QCOMPARE(readableItems(), 1);
    }

    // kwalletd5 right after login: the wallet is open, its collection reads locked until a
    // client asks, and then opens with no dialog. The app asks at start and shows the account;
    // no window opens.
    void appOpensAWalletOpenedAtLogin()
    {
        if (provider != QLatin1String("kwallet"))
            QSKIP("a wallet opened at login is kwalletd5's");
        const QDBusMessage lock = secrets(
            QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
            {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())})});
        QCOMPARE(lock.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(defaultLocked());
        // As pam_kwallet5 does at login.
        QFile saltFile(qEnvironmentVariable("XDG_DATA_HOME")
                       + QStringLiteral("/kwalletd/kdewallet.salt"));
        QVERIFY(saltFile.open(QIODevice::ReadOnly));
        const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha512,
            qEnvironmentVariable("LUMAVESPER_KEYRING_PASSWORD").toUtf8(), saltFile.readAll(), 50000,
            56);
        const QDBusMessage opened =
            callOn(QStringLiteral("org.kde.kwalletd5"), QStringLiteral("/modules/kwalletd5"),
                   QStringLiteral("org.kde.KWallet"), QStringLiteral("pamOpen"),
                   {QStringLiteral("kdewallet"), hash, 0});
        QCOMPARE(opened.type(), QDBusMessage::ReplyMessage);
        QVERIFY(defaultLocked());

        const int windowsBefore = windowCount();
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(session.storeLocked());
        QTRY_VERIFY_WITH_TIMEOUT(session.signedIn(), 20000);
        QVERIFY(!session.storeLocked());
        QCOMPARE(session.account(),
                 (SharedState::Account{QStringLiteral("tok{S:account}"),
                                       QStringLiteral("a@example.com")}));
        QCOMPARE(windowCount(), windowsBefore);
    }
};

QTEST_MAIN(TestStoreLocked)
#include "tst_storelocked.moc"
