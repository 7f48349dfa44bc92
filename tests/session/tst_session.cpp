/*
 * Tests Session against a local service and an in-memory keychain, from reading the record to
 * signing in, refreshing, signing out, deleting and sending a pick. A typical test writes a record
 * with store(), constructs a Session, waits for loaded(), acts, and then compares three views: the
 * session's getters and signals, the record read back with stored(), and the last request the
 * service received. Faults set at the service supply error answers, dropped connections and
 * delays, while statuses scripted in the keychain supply a locked store. init() clears the store
 * and the faults before each test. The test that shuts the service down has to stay last, since
 * the others need it running.
 */
#include "app/service/api.h"
#include "app/session/safari.h"
#include "app/session/session.h"
#include "platform/keychain/memorykeychain.h"
#include "shared-state/sharedstate.h"
#include "tests/session/sessiontestsupport.h"
#include "tests/support/settle.h"
#include "tests/support/localservice.h"
#include "tests/session/sessionwait.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTranslator>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using SharedState::Account;
using SharedState::SkinRef;

namespace {

QJsonObject accountJson(const QString &token, const QString &email)
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("email"), email}};
}

QJsonObject skinJson(const QString &kind, const QString &id)
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("id"), id}};
}

// Replaces the whole record without going through a Session, as another writer would. A session
// that is already loaded may therefore still show the old values until it reads again.
void store(const QJsonObject &object)
{
    SharedState::save(SharedState::Record(object));
}

// Reads from the store and not from a session, so a test can tell what was really written.
QJsonObject stored()
{
    return SharedState::load().object();
}

// Makes the service's last request one that carries "marker", so a test can tell whether
// anything was sent after it.
void markLastRequest()
{
    // Only the sending matters here. The token is made up, so the API may well answer with a
    // Failure, which is ignored.
    try {
        LVTest::run(API::me(QStringLiteral("marker")));
    } catch (const API::Failure &) {
    }
}

double nowMinus(double ms)
{
    // The record's stamps are in milliseconds on the clock of SharedState::nowMs(), so an age is
    // simply subtracted.
    return SharedState::nowMs() - ms;
}

} // namespace

// Session against the local service and the in-memory keychain.
class TestSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LocalService> m_service;
    // Shared with SharedState during the run. The tests keep their own pointer to script failures
    // and to look at the calls made.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    QString m_token; // a live account at the service
    QString m_email;
    // Where the fake URL handler notes its arguments; a chart page opened by sendPick() shows up
    // here.
    QString m_handlerRecord;

    // Signs up a fresh address at the service; its token.
    QString signUp(const QString &email)
    {
        // Goes through the real two steps of an e-mail sign-in, taking the code from the local
        // service instead of a mailbox. Without a code it returns an empty token, which the
        // callers check for.
        LVTest::run(API::startEmail(email));
        const QString code = m_service->lastCode(email);
        if (code.isEmpty())
            return {};
        return LVTest::run(API::verifyEmail(email, code)).token;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A throwaway desktop: no browser, and a default URL handler that only records.
        const QString root = m_dir.path();
        qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc/xdg")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/usr/share")).toUtf8());
        qputenv("PATH", (root + QStringLiteral("/bin")).toUtf8());
        // With no browser set and none to be found in the folders above, pages go to the default
        // handler, where they can be counted.
        qunsetenv("LUMAVESPER_BROWSER");
        m_handlerRecord = root + QStringLiteral("/xdg-open.args");
        QVERIFY(SessionTestSupport::writeRecorder(root + QStringLiteral("/bin/xdg-open"),
                                                  m_handlerRecord));
        QVERIFY(SessionTestSupport::writeHttpHandler(root + QStringLiteral("/home"),
                                                     QStringLiteral("xdg-open")));

        m_service = std::make_unique<LocalService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->banner()));
        // The origin is known only once the service is running, and it has to be set before the
        // first API call; the comparison after it confirms that the API picked it up.
        qputenv("LUMAVESPER_SERVICE_ORIGIN", m_service->origin().toUtf8());
        QCOMPARE(API::base().toString(), m_service->origin());
        SharedState::setKeychain(m_keychain);

        m_email = QStringLiteral("live@example.com");
        // Needs both the service and its origin in place. Several tests store this account, so
        // none of them may delete it at the service; deleteSignsOut() signs up one of its own.
        m_token = signUp(m_email);
        QVERIFY(!m_token.isEmpty());
    }

    void init()
    {
        m_keychain->clear();
        // Faults set without a limit on their number would otherwise answer the next test's
        // requests. The pointer is empty once refreshWithTheServiceGone() has run.
        if (m_service)
            QVERIFY(m_service->clearFaults());
    }

    void constructionReadsTheRecord()
    {
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("t1"), QStringLiteral("a@example.com"))},
               {QStringLiteral("accountAt"), 5.0},
               {QStringLiteral("extSeenAt"), nowMinus(365.0 * 24 * 3600 * 1000)},
               {QStringLiteral("extSource"),
                skinJson(QStringLiteral("scene"), QStringLiteral("aurora"))},
               {QStringLiteral("pick"),
                QJsonObject{{QStringLiteral("source"),
                             skinJson(QStringLiteral("workshop"), QStringLiteral("w9"))},
                            {QStringLiteral("at"), 7.0}}}});
        Session session;
        // The session reads the record asynchronously, so its getters are compared only after
        // loaded() has finished.
        LVTest::wait(session.loaded());
        QCOMPARE(session.account(),
                 (Account{QStringLiteral("t1"), QStringLiteral("a@example.com")}));
        QVERIFY(session.extensionOn()); // a report a year old still counts
        QVERIFY(!session.seenOnChart());
        QCOMPARE(session.chartSource(),
                 (SkinRef{QStringLiteral("scene"), QStringLiteral("aurora")}));
        QCOMPARE(session.pendingPick(),
                 (SkinRef{QStringLiteral("workshop"), QStringLiteral("w9")}));
        // A match needs both kind and id, and the id is compared with its case: "Aurora" is not
        // "aurora".
        QVERIFY(session.isChartSource(QStringLiteral("scene"), QStringLiteral("aurora")));
        QVERIFY(!session.isChartSource(QStringLiteral("workshop"), QStringLiteral("aurora")));
        QVERIFY(!session.isChartSource(QStringLiteral("scene"), QStringLiteral("Aurora")));
        QVERIFY(session.isPendingPick(QStringLiteral("workshop"), QStringLiteral("w9")));
        QVERIFY(!session.isPendingPick(QStringLiteral("scene"), QStringLiteral("aurora")));

        // What QML reads.
        QCOMPARE(session.property("email").toString(), QStringLiteral("a@example.com"));
        QVERIFY(session.property("signedIn").toBool());
        // Nothing QML can read carries the token.
        const QMetaObject *meta = session.metaObject();
        // Walks the properties through the meta-object instead of naming them, so one added later
        // is checked as well. The text check finds the token in plain values, the map check finds
        // it as a key in structured ones.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY2(!property.read(&session).toString().contains(QStringLiteral("t1")),
                     property.name());
            QVERIFY2(!property.read(&session).toMap().contains(QStringLiteral("token")),
                     property.name());
        }
    }

    void emptyRecord()
    {
        // init() has emptied the store, so there is no record at all, and each getter has to
        // report nothing instead of failing.
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(!session.account());
        QVERIFY(!session.extensionOn());
        QVERIFY(!session.seenOnChart());
        QVERIFY(!session.chartSource());
        QVERIFY(!session.pendingPick());
        QVERIFY(!session.property("signedIn").toBool());
    }

    // Started from a record read before it listened for changes, the session catches up with a
    // change made in between, without a change signal.
    void earlierRecordCatchesUp()
    {
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("t2"), QStringLiteral("b@example.com"))},
               {QStringLiteral("accountAt"), 5.0}});
        Session session{SharedState::Record()}; // read before the sign-in landed
        // The event loop hasn't run yet, so the session can only show the empty record it was
        // given.
        QVERIFY(!session.account());
        QSignalSpy changed(&session, &Session::accountChanged);
        QTRY_COMPARE(session.account(),
                     (Account{QStringLiteral("t2"), QStringLiteral("b@example.com")}));
        // The catch-up counts as one ordinary change, which is how the interface learns of the
        // sign-in.
        QCOMPARE(changed.count(), 1);
    }

    // The second read shows nothing when the record is unchanged, and never replaces something
    // newer that was shown meanwhile.
    void earlierRecordSecondReadChangesNothingNewer()
    {
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("t3"), QStringLiteral("c@example.com"))},
               {QStringLiteral("accountAt"), 5.0}});
        {
            // Session and store agree from the start here. Unlike reload(), which always notifies
            // about the chart source, the second read must stay silent when it finds nothing new.
            Session session(SharedState::load());
            QSignalSpy account(&session, &Session::accountChanged);
            QSignalSpy source(&session, &Session::chartSourceChanged);
            // There is no signal to wait for when nothing should happen, so the test allows the
            // second read a fixed time.
            QTest::qWait(300);
            QCOMPARE(account.count(), 0);
            QCOMPARE(source.count(), 0);
        }
        Session session{SharedState::Record()};
        // Newer than the second read, which may have read the record either way.
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("t4"), QStringLiteral("d@example.com"))},
               {QStringLiteral("accountAt"), 6.0}});
        QCoro::waitFor(session.reload());
        const Account shown{QStringLiteral("t4"), QStringLiteral("d@example.com")};
        QCOMPARE(session.account(), shown);
        // The older record goes back into the store, stamped 5 where the shown one has 6, and no
        // reload is asked for. Should the second read still be on its way, it would find t3, and
        // that must not replace t4.
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("t3"), QStringLiteral("c@example.com"))},
               {QStringLiteral("accountAt"), 5.0}});
        QTest::qWait(300);
        QCOMPARE(session.account(), shown);
    }

    void reloadNotifies_data()
    {
        QTest::addColumn<QJsonObject>("before");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<int>("accountNotifications");
        const QJsonObject a{{QStringLiteral("account"),
                             accountJson(QStringLiteral("t1"), QStringLiteral("a@example.com"))}};
        const QJsonObject aOtherMail{
            {QStringLiteral("account"),
             accountJson(QStringLiteral("t1"), QStringLiteral("b@example.com"))}};
        const QJsonObject b{{QStringLiteral("account"),
                             accountJson(QStringLiteral("t2"), QStringLiteral("a@example.com"))}};
        // Differs from the first record only in its token being empty, which has to count as
        // signed out.
        const QJsonObject emptyToken{
            {QStringLiteral("account"), accountJson(QString(), QStringLiteral("a@example.com"))}};
        // Same token and e-mail with other stamps around them. The account is equal, so no account
        // notification is expected even though the record changed.
        QJsonObject aWithReports = a;
        aWithReports.insert(QStringLiteral("accountAt"), 99.0);
        aWithReports.insert(QStringLiteral("extOnChartAt"), 1500.0);
        QTest::newRow("equal account") << a << aWithReports << 0;
        QTest::newRow("none stays none")
            << QJsonObject{} << QJsonObject{{QStringLiteral("extSeenAt"), 1.0}} << 0;
        QTest::newRow("other token") << a << b << 1;
        QTest::newRow("other e-mail") << a << aOtherMail << 1;
        QTest::newRow("signed in") << QJsonObject{} << a << 1;
        QTest::newRow("signed out") << a << QJsonObject{} << 1;
        QTest::newRow("empty token is no account") << a << emptyToken << 1;
    }

    void reloadNotifies()
    {
        QFETCH(QJsonObject, before);
        QFETCH(QJsonObject, after);
        QFETCH(int, accountNotifications);
        store(before);
        Session session;
        LVTest::wait(session.loaded());
        // The spies are connected after the first load, so they count the reload alone.
        QSignalSpy account(&session, &Session::accountChanged);
        QSignalSpy extensionOn(&session, &Session::extensionOnChanged);
        QSignalSpy seenOnChart(&session, &Session::seenOnChartChanged);
        QSignalSpy chartSource(&session, &Session::chartSourceChanged);
        QSignalSpy pendingPick(&session, &Session::pendingPickChanged);
        store(after);
        QCoro::waitFor(session.reload());
        QCOMPARE(account.count(), accountNotifications);
        // The others notify on every reload, equal or not.
        QCOMPARE(extensionOn.count(), 1);
        QCOMPARE(seenOnChart.count(), 1);
        QCOMPARE(chartSource.count(), 1);
        QCOMPARE(pendingPick.count(), 1);
        // The expectation goes through SharedState::account(), so an empty token turns into no
        // account on this side as well.
        QCOMPARE(session.account(), SharedState::account(SharedState::Record(after)));
    }

    void reloadValues_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("extensionOn");
        QTest::addColumn<bool>("seenOnChart");
        QTest::addColumn<bool>("pending");
        // A stamp counts as a report only when it is a number above zero; these three rows cover
        // zero, negative numbers and a number written as text.
        QTest::newRow("stamps of 0")
            << QJsonObject{{QStringLiteral("extSeenAt"), 0}, {QStringLiteral("extOnChartAt"), 0}}
            << false << false << false;
        QTest::newRow("negative stamps")
            << QJsonObject{{QStringLiteral("extSeenAt"), -1}, {QStringLiteral("extOnChartAt"), -5}}
            << false << false << false;
        QTest::newRow("stamps as text")
            << QJsonObject{{QStringLiteral("extSeenAt"), QStringLiteral("1500")}} << false << false
            << false;
        // Each stamp drives its own flag: extSeenAt gives extensionOn and extOnChartAt gives
        // seenOnChart. The value lies far in the past, so age plays no part.
        QTest::newRow("1500") << QJsonObject{{QStringLiteral("extSeenAt"), 1500},
                                             {QStringLiteral("extOnChartAt"), 1500}}
                              << true << true << false;
        // The pick used by the next two rows. It stays pending until extSource names the same kind
        // and id.
        const QJsonObject pick{
            {QStringLiteral("source"), skinJson(QStringLiteral("scene"), QStringLiteral("x"))},
            {QStringLiteral("at"), 1.0}};
        // The unknown "extra" key in extSource is ignored by the comparison, so the pick still
        // counts as shown.
        QTest::newRow("pick shown already")
            << QJsonObject{{QStringLiteral("pick"), pick},
                           {QStringLiteral("extSource"),
                            QJsonObject{{QStringLiteral("kind"), QStringLiteral("scene")},
                                        {QStringLiteral("id"), QStringLiteral("x")},
                                        {QStringLiteral("extra"), 1}}}}
            << false << false << false;
        // The id is the same but the kind differs, so this is another skin and the pick is still
        // pending.
        QTest::newRow("pick of another kind shown")
            << QJsonObject{{QStringLiteral("pick"), pick},
                           {QStringLiteral("extSource"),
                            skinJson(QStringLiteral("workshop"), QStringLiteral("x"))}}
            << false << false << true;
    }

    void reloadValues()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, extensionOn);
        QFETCH(bool, seenOnChart);
        QFETCH(bool, pending);
        store(record);
        Session session;
        LVTest::wait(session.loaded());
        QCOMPARE(session.extensionOn(), extensionOn);
        QCOMPARE(session.seenOnChart(), seenOnChart);
        QCOMPARE(session.pendingPick().has_value(), pending);
    }

    void normalizedEmail_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Two things happen to an address: white space is removed at both ends and letters become
        // lower case. Anything inside, such as a space, is left as typed.
        QTest::newRow("spaces and capitals") << "  Alice@Example.COM  "
                                             << "alice@example.com";
        QTest::newRow("line breaks and tabs") << "\n\talice@example.com\r\n"
                                              << "alice@example.com";
        QTest::newRow("inner space kept") << " a b@example.com "
                                          << "a b@example.com";
        // Lower case has to work beyond ASCII too: É becomes é.
        QTest::newRow("non-ASCII capitals") << "ÉLODIE@EXAMPLE.COM"
                                            << "élodie@example.com";
    }

    void normalizedEmail()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(Session::normalizedEmail(typed), sent);
    }

    void normalizedCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // The code keeps numerals and drops everything else, wherever it stands. For example
        // "12a3b4-56c" loses a, b, the dash and c and leaves 123456.
        QTest::newRow("digits") << "123456"
                                << "123456";
        QTest::newRow("spaces and dash") << " 123 - 456 "
                                         << "123456";
        QTest::newRow("letters dropped") << "12a3b4-56c"
                                         << "123456";
        // Numerals of other scripts are kept as they are and not turned into ASCII digits.
        QTest::newRow("Arabic-Indic numerals kept")
            << QString::fromUtf8("١٢٣٤٥٦") << QString::fromUtf8("١٢٣٤٥٦");
        QTest::newRow("full-width numerals kept")
            << QString::fromUtf8("１２３ ４５６") << QString::fromUtf8("１２３４５６");
        // This numeral takes two UTF-16 units in a QString, so a filter looking at single QChars
        // would see two surrogates and drop it.
        QTest::newRow("numerals beyond the BMP kept")
            << QString::fromUtf8("1𝟐3") << QString::fromUtf8("1𝟐3");
        // With no numeral at all the result is an empty text, not the input.
        QTest::newRow("nothing numeric") << "abc - "
                                         << "";
    }

    void normalizedCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(Session::normalizedCode(typed), sent);
    }

    void signInNormalizesAtTheService()
    {
        const QString address = QStringLiteral("new.user@example.com");
        LVTest::run(API::startEmail(address));
        const QString code = m_service->lastCode(address);
        QCOMPARE(code.size(), 6);
        // Puts a space and a dash into the real code: 123456 would become "12 34-56". The sign-in
        // has to undo this before the service compares it.
        const QString typedCode =
            code.left(2) + QStringLiteral(" ") + code.mid(2, 2) + QStringLiteral("-") + code.mid(4);

        Session session;

        LVTest::wait(session.loaded());
        QSignalSpy account(&session, &Session::accountChanged);
        const double before = SharedState::nowMs();
        LVTest::run(session.signIn(QStringLiteral("  New.User@EXAMPLE.com \n"), typedCode));
        // The sign-in is followed by a refresh, but that finds the same e-mail, so there is only
        // one change to announce.
        QCOMPARE(account.count(), 1);
        QVERIFY(session.account());
        QCOMPARE(session.account()->email, address);
        const QJsonObject record = stored();
        QCOMPARE(record.value(u"account").toObject().value(u"email").toString(), address);
        QVERIFY(record.value(u"accountAt").toDouble() >= before);
        // The refresh after the sign-in asked the service with the new token.
        const auto last = m_service->lastRequest();
        QVERIFY(last);
        QCOMPARE(last->target, QStringLiteral("/api/account/me"));
        QCOMPARE(last->json().value(u"account").toString(), session.account()->token);
    }

    // A sign-in the store does not take ends in the API's own text, in the user's language.
    void unsavedSignInIsReportedTranslated()
    {
        // Translates a single text in the context "API" and nothing else, so seeing its result
        // proves both that this very text was used and that it went through translation.
        struct Translator : QTranslator {
            QString translate(const char *context, const char *source, const char *,
                              int) const override
            {
                if (QByteArrayView(context) == "API"
                    && QByteArrayView(source) == API::kSignInUnfinishedText)
                    return QStringLiteral("[translated]");
                // A null string means no translation, and Qt then falls back to the source text.
                return {};
            }
            // A QTranslator without a loaded file reports itself empty, and installTranslator()
            // returns false for an empty one, which would fail the check below.
            [[nodiscard]] bool isEmpty() const override { return false; }
        } translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Declared after the translator, so it runs first when the scope ends, also after a failed
        // check, and Qt is never left with a pointer to a destroyed translator.
        const auto uninstall =
            qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        const QString address = QStringLiteral("locked.user@example.com");
        LVTest::run(API::startEmail(address));
        Session session;
        LVTest::wait(session.loaded());
        // Scripted only after the session has loaded, because the first read would otherwise use
        // up the status meant for the sign-in's write.
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        QString message;
        try {
            LVTest::run(session.signIn(address, m_service->lastCode(address)));
        } catch (const API::Failure &failure) {
            message = failure.message;
        }
        QCOMPARE(message, QStringLiteral("[translated]"));
        // The service accepted the code, but an account that couldn't be saved must not appear as
        // signed in.
        QVERIFY(!session.account());
    }

    void signInFailureSavesNothing()
    {
        Session session;
        LVTest::wait(session.loaded());
        bool threw = false;
        try {
            // No code was ever requested for this address. Address and code are typed untidily so
            // that the request below shows the normalized forms: "9 9-9x9 99" becomes 999999.
            LVTest::run(
                session.signIn(QStringLiteral(" Wrong@Example.COM"), QStringLiteral("9 9-9x9 99")));
        } catch (const API::Failure &failure) {
            threw = true;
            // A status from 400 up shows that the service answered with a refusal.
            QVERIFY(failure.status >= 400);
        }
        QVERIFY(threw);
        const auto last = m_service->lastRequest();
        QVERIFY(last);
        // The verification is still the last request, so no refresh followed the failed sign-in.
        QCOMPARE(last->target, QStringLiteral("/api/auth/email/verify"));
        QCOMPARE(last->json(),
                 (QJsonObject{{QStringLiteral("email"), QStringLiteral("wrong@example.com")},
                              {QStringLiteral("code"), QStringLiteral("999999")},
                              {QStringLiteral("terms"), true}}));
        QVERIFY(!session.account());
        // Stricter than looking for an account: no record of any kind may have been created.
        QVERIFY(m_keychain->items().isEmpty());
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("savedEmail");
        QTest::addColumn<int>("faultStatus"); // 0: no fault
        QTest::addColumn<QByteArray>("faultBody");
        QTest::addColumn<bool>("faultDrop");
        QTest::addColumn<QString>("expectedEmail"); // empty: signed out
        // Whether the refresh is expected to write, which shows in accountAt moving on from the
        // 1000 stored at the start.
        QTest::addColumn<bool>("restamped");

        // This text in the token column is replaced by m_token in refresh(); other tokens are used
        // as they stand.
        const QString live = QStringLiteral("live");
        QTest::newRow("401 signs out")
            << "no-such-token"
            << "a@example.com" << 0 << QByteArray() << false << "" << true;
        QTest::newRow("scripted 401 signs out")
            << live << m_email << 401 << QByteArray(R"({"error":"Signed out."})") << false << ""
            << true;
        QTest::newRow("500 changes nothing")
            << live << "old@example.com" << 500 << QByteArray(R"({"error":"Down."})") << false
            << "old@example.com" << false;
        // The scripted answer carries another e-mail, which must not be taken over when the
        // connection breaks.
        QTest::newRow("dropped connection changes nothing")
            << live << "old@example.com" << 200 << QByteArray(R"({"email":"x@example.com"})")
            << true << "old@example.com" << false;
        // A successful answer without an e-mail is no reason to erase the saved one.
        QTest::newRow("empty e-mail writes nothing")
            << live << "old@example.com" << 200 << QByteArray("{}") << false << "old@example.com"
            << false;
        // No fault is set, so the service itself answers with the address that is already saved,
        // and a write would be pointless.
        QTest::newRow("unchanged e-mail writes nothing")
            << live << m_email << 0 << QByteArray() << false << m_email << false;
        QTest::newRow("changed e-mail is written")
            << live << "old@example.com" << 0 << QByteArray() << false << m_email << true;
    }

    void refresh()
    {
        QFETCH(QString, token);
        QFETCH(QString, savedEmail);
        QFETCH(int, faultStatus);
        QFETCH(QByteArray, faultBody);
        QFETCH(bool, faultDrop);
        QFETCH(QString, expectedEmail);
        QFETCH(bool, restamped);
        if (token == u"live")
            token = m_token;
        if (faultStatus) {
            LocalService::Fault fault;
            fault.status = faultStatus;
            fault.body = faultBody;
            fault.drop = faultDrop;
            QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), fault));
        }
        // The "keep" key is unknown to the session. It has to survive each row, including the ones
        // that rewrite the record.
        const QJsonObject before{{QStringLiteral("account"), accountJson(token, savedEmail)},
                                 {QStringLiteral("accountAt"), 1000.0},
                                 {QStringLiteral("keep"), QStringLiteral("other keys stay")}};
        store(before);
        Session session;
        LVTest::wait(session.loaded());
        // Forgets the calls made by store() and the first load, so that the ones judged below
        // belong to the refresh alone.
        m_keychain->clearCalls();
        // No failure is caught here: a refresh that meets a 500 or a lost connection has to end
        // quietly, unlike deleteAccount(), which passes the failure on.
        LVTest::run(session.refreshAccount());

        const QJsonObject after = stored();
        QCOMPARE(after.value(u"keep").toString(), QStringLiteral("other keys stay"));
        if (!restamped) {
            // Equal content isn't enough, since writing the same record again would pass this
            // comparison. The recorded keychain calls must therefore all be reads.
            QCOMPARE(after, before);
            const auto calls = m_keychain->calls();
            QVERIFY(std::none_of(calls.cbegin(), calls.cend(), [](const MemoryKeychain::Call &c) {
                return c.operation != MemoryKeychain::Operation::CopyMatching;
            }));
        } else {
            // Signing out moves the stamp just as a new e-mail does, so the record tells when the
            // account last changed even when there is none left.
            QVERIFY(after.value(u"accountAt").toDouble() > 1000.0);
        }
        if (expectedEmail.isEmpty()) {
            QVERIFY(!after.contains(u"account"));
            QVERIFY(!session.account());
        } else {
            QCOMPARE(after.value(u"account").toObject(), accountJson(token, expectedEmail));
            QCOMPARE(session.account(), (Account{token, expectedEmail}));
        }
    }

    void refreshWhileSignedOutSendsNothing()
    {
        // The marker request goes first; if its token is still the last one the service saw, the
        // refresh sent nothing.
        markLastRequest();
        Session session;
        LVTest::wait(session.loaded());
        LVTest::run(session.refreshAccount());
        QCOMPARE(m_service->lastRequest()->json().value(u"account").toString(),
                 QStringLiteral("marker"));
    }

    void lateAnswerIsDropped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("replace"); // false: signed out meanwhile
        QTest::newRow("new e-mail after sign-out")
            << 200 << QByteArray(R"({"email":"late@example.com"})") << false;
        QTest::newRow("401 after sign-out") << 401 << QByteArray(R"({"error":"gone"})") << false;
        QTest::newRow("new e-mail after another sign-in")
            << 200 << QByteArray(R"({"email":"late@example.com"})") << true;
        QTest::newRow("401 after another sign-in")
            << 401 << QByteArray(R"({"error":"gone"})") << true;
    }

    void lateAnswerIsDropped()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, replace);
        LocalService::Fault fault;
        fault.status = status;
        fault.body = body;
        // Long enough for the test to change the account while the answer is still under way. The
        // fault serves one request, so later ones are not held up.
        fault.delayMs = 700;
        fault.times = 1;
        QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), fault));
        store(
            {{QStringLiteral("account"), accountJson(m_token, QStringLiteral("stale@example.com"))},
             {QStringLiteral("accountAt"), 1000.0}});
        Session session;
        LVTest::wait(session.loaded());

        const auto done = std::make_shared<bool>(false);
        // Session and flag are parameters because the coroutine keeps copies of those, whereas
        // captures would vanish with the lambda at the end of the statement.
        auto refresh = [](Session *session, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await session->refreshAccount();
            *done = true;
        }(&session, done);
        // The call returned when the task first had to wait, so the request is pending and what
        // follows happens before its answer.
        QVERIFY(!*done);
        if (replace) {
            // The other sign-in is written straight to the store and then picked up by reload(),
            // so session and record agree on the new account before the late answer arrives.
            SharedState::Record record = SharedState::load();
            SharedState::setAccount(
                record, Account{QStringLiteral("other"), QStringLiteral("other@example.com")},
                SharedState::nowMs());
            SharedState::save(record);
            QCoro::waitFor(session.reload());
        } else {
            LVTest::wait(session.signOut());
        }
        // Taken after the sign-out or the other sign-in and before the answer. The answer was
        // asked for with the old token, so neither its e-mail nor its 401 may alter this record.
        const QJsonObject meanwhile = stored();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QCOMPARE(stored(), meanwhile);
        QCOMPARE(session.account(), SharedState::account(SharedState::Record(meanwhile)));
    }

    // A storm of change signals meeting a 401 while another writer holds the lock: one sign-out
    // is queued, not one per answer, and the user's pick behind it lands right after it.
    void signOutStormQueuesOne()
    {
        LocalService::Fault fault;
        fault.status = 401;
        fault.body = R"({"error":"gone"})";
        // Applies to each of the requests below, since no limit on the number is set.
        QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), fault));
        store({{QStringLiteral("account"), accountJson(m_token, m_email)},
               {QStringLiteral("accountAt"), 1000.0}});
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        // While this lock is held no write of the session can land, so a sign-out caused by the
        // first 401 is still queued when the later ones arrive.
        auto holder = std::make_unique<SharedState::Lock>();
        QVERIFY(holder->isHeld());
        constexpr int storm = 60;
        auto answered = std::make_shared<int>(0);
        // The tasks are started without waiting for one another, so their reloads and refreshes
        // overlap.
        for (int i = 0; i < storm; ++i) {
            auto run = [](Session *session, std::shared_ptr<int> answered) -> QCoro::Task<> {
                co_await session->reload();
                co_await session->refreshAccount();
                ++*answered;
            }(&session, answered);
        }
        QTRY_COMPARE_WITH_TIMEOUT(*answered, storm, 20000);
        QVERIFY(session.account()); // the sign-out waits for the lock
        // Joins the queue behind the sign-out. It can land only after that one, which is why
        // waiting for the pick is enough to know that both are done.
        session.sendPick(QStringLiteral("scene"), QStringLiteral("after"));
        // Cleared just before the lock is released, so the counts below leave out the reads made
        // during the storm.
        m_keychain->clearCalls();
        holder.reset();
        QTRY_COMPARE_WITH_TIMEOUT(session.pendingPick(),
                                  (SkinRef{QStringLiteral("scene"), QStringLiteral("after")}),
                                  20000);
        QVERIFY(!session.account());
        QVERIFY(!stored().contains(u"account"));
        QCOMPARE(failed.count(), 0);
        // Two writes, each a load, a save and the reload after it.
        const QList<MemoryKeychain::Call> calls = m_keychain->calls();
        const auto saves =
            std::count_if(calls.cbegin(), calls.cend(), [](const MemoryKeychain::Call &c) {
                return c.operation != MemoryKeychain::Operation::CopyMatching;
            });
        // One save for the sign-out and one for the pick. A sign-out queued for each answer would
        // make it 61.
        QCOMPARE(saves, 2);
        // At one call for each step the two writes need 2 × 3 = 6, so the limit leaves room for
        // two more calls but not for a queue of sign-outs.
        QVERIFY2(calls.size() <= 8, qPrintable(QString::number(calls.size())));
    }

    void deleteWhileSignedOutSendsNothing()
    {
        markLastRequest();
        Session session;
        LVTest::wait(session.loaded());
        LVTest::run(session.deleteAccount());
        QCOMPARE(m_service->lastRequest()->json().value(u"account").toString(),
                 QStringLiteral("marker"));
        // A deletion with nobody signed in must not create a record just to say so.
        QVERIFY(m_keychain->items().isEmpty());
    }

    void deleteFailureKeepsTheAccount()
    {
        LocalService::Fault fault;
        fault.status = 500;
        fault.body = R"({"error":"Couldn’t delete right now."})";
        QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), fault));
        const QJsonObject before{{QStringLiteral("account"), accountJson(m_token, m_email)},
                                 {QStringLiteral("accountAt"), 1000.0}};
        store(before);
        Session session;
        LVTest::wait(session.loaded());
        int status = 0;
        QString message;
        try {
            // The failure has to reach the caller, with the status and the text of the service's
            // own answer, so that the user can be told.
            LVTest::run(session.deleteAccount());
        } catch (const API::Failure &failure) {
            status = failure.status;
            message = failure.message;
        }
        QCOMPARE(status, 500);
        QCOMPARE(message, QStringLiteral("Couldn\u2019t delete right now."));
        // The whole record is compared, so accountAt may not have moved either.
        QCOMPARE(stored(), before);
        QVERIFY(session.account());
    }

    void deleteSignsOut()
    {
        // This account is really deleted at the service, so the test signs up its own and leaves
        // m_token valid for the others.
        const QString address = QStringLiteral("doomed@example.com");
        const QString token = signUp(address);
        QVERIFY(!token.isEmpty());
        store({{QStringLiteral("account"), accountJson(token, address)},
               {QStringLiteral("accountAt"), 1000.0}});
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy account(&session, &Session::accountChanged);
        LVTest::run(session.deleteAccount());
        QCOMPARE(account.count(), 1);
        QVERIFY(!session.account());
        const QJsonObject after = stored();
        QVERIFY(!after.contains(u"account"));
        // The account is gone but its stamp is renewed, not removed along with it.
        QVERIFY(after.value(u"accountAt").toDouble() > 1000.0);
        const auto last = m_service->lastRequest();
        QCOMPARE(last->method, QStringLiteral("DELETE"));
        QCOMPARE(last->json().value(u"account").toString(), token);
    }

    void deleteKeepsAnAccountSignedInMeanwhile()
    {
        LocalService::Fault fault;
        fault.status = 200;
        fault.body = "{}";
        // Limits the fault to the deletion itself. The token isn't one the service issued, so the
        // scripted success is needed as well as the delay.
        fault.method = QStringLiteral("DELETE");
        fault.delayMs = 700;
        fault.times = 1;
        QVERIFY(m_service->setFault(QStringLiteral("/api/account/me"), fault));
        store({{QStringLiteral("account"),
                accountJson(QStringLiteral("old-token"), QStringLiteral("old@example.com"))}});
        Session session;
        LVTest::wait(session.loaded());
        const auto done = std::make_shared<bool>(false);
        auto deletion = [](Session *session, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await session->deleteAccount();
            *done = true;
        }(&session, done);
        // Another sign-in lands in the store while the deletion is waiting for its answer. The
        // session isn't told, so it can't rely on the account it showed before when it comes to
        // sign out.
        SharedState::Record record = SharedState::load();
        SharedState::setAccount(
            record, Account{QStringLiteral("new-token"), QStringLiteral("new@example.com")},
            SharedState::nowMs());
        SharedState::save(record);
        const QJsonObject meanwhile = stored();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        // Only the account that was deleted may be removed. The stored one has another token by
        // now, so it stays, stamp included.
        QCOMPARE(stored(), meanwhile);
        // The test never asked for a reload, so the session has to find the new account by itself
        // by the time the deletion ends.
        QCOMPARE(session.account(),
                 (Account{QStringLiteral("new-token"), QStringLiteral("new@example.com")}));
    }

    void signOutIsLocal()
    {
        markLastRequest();
        store({{QStringLiteral("account"), accountJson(m_token, m_email)},
               {QStringLiteral("accountAt"), 1000.0},
               {QStringLiteral("pick"),
                QJsonObject{{QStringLiteral("source"),
                             skinJson(QStringLiteral("scene"), QStringLiteral("x"))},
                            {QStringLiteral("at"), 2.0}}}});
        Session session;
        LVTest::wait(session.loaded());
        const double before = SharedState::nowMs();
        LVTest::wait(session.signOut());
        QVERIFY(!session.account());
        const QJsonObject after = stored();
        QVERIFY(!after.contains(u"account"));
        QVERIFY(after.value(u"accountAt").toDouble() >= before);
        // Signing out removes the account alone; the skin the user picked stays.
        QVERIFY(after.contains(u"pick"));
        // The marker is still the last request, so signing out didn't contact the service.
        QCOMPARE(m_service->lastRequest()->json().value(u"account").toString(),
                 QStringLiteral("marker"));
    }

    void sendPickWhileShown()
    {
        // Drops pages noted for earlier tests, since the comparison at the end expects exactly one
        // run.
        QFile::remove(m_handlerRecord);
        // Chart source and pick already name the same skin, so sending it again changes nothing
        // but the time.
        store(
            {{QStringLiteral("extSource"), skinJson(QStringLiteral("scene"), QStringLiteral("X"))},
             {QStringLiteral("pick"),
              QJsonObject{{QStringLiteral("source"),
                           skinJson(QStringLiteral("scene"), QStringLiteral("X"))},
                          {QStringLiteral("at"), 2.0}}}});
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy pending(&session, &Session::pendingPickChanged);
        const double before = SharedState::nowMs();
        LVTest::wait(session.sendPick(QStringLiteral("scene"), QStringLiteral("X")));
        const QJsonObject pick = stored().value(u"pick").toObject();
        QCOMPARE(pick.value(u"source").toObject(),
                 skinJson(QStringLiteral("scene"), QStringLiteral("X")));
        // The pick is stamped anew although its source is unchanged.
        QVERIFY(pick.value(u"at").toDouble() >= before);
        QCOMPARE(pending.count(), 1);
        // The chart already shows this skin, so the stored pick doesn't count as pending.
        QVERIFY(!session.pendingPick());
        QVERIFY(!session.isPendingPick(QStringLiteral("scene"), QStringLiteral("X")));
        QVERIFY(session.isChartSource(QStringLiteral("scene"), QStringLiteral("X")));
        // With no browser the chart page opens with the default handler.
        QTRY_COMPARE(SessionTestSupport::runs(m_handlerRecord),
                     QList<QStringList>{{Safari::chartPageURL()}});
        QCOMPARE(Safari::chartPageURL(),
                 m_service->origin() + QStringLiteral("/safari?action=chart"));
    }

    void sendPickPending()
    {
        store({{QStringLiteral("extSource"),
                skinJson(QStringLiteral("scene"), QStringLiteral("X"))}});
        Session session;
        LVTest::wait(session.loaded());
        // Same id as the chart's skin but another kind, which makes it a different skin and
        // therefore pending.
        LVTest::wait(session.sendPick(QStringLiteral("workshop"), QStringLiteral("X")));
        QCOMPARE(session.pendingPick(), (SkinRef{QStringLiteral("workshop"), QStringLiteral("X")}));
        QVERIFY(session.isPendingPick(QStringLiteral("workshop"), QStringLiteral("X")));
    }

    // A pick whose id breaks the record's limits is not written, and the failure is reported.
    void sendPickBeyondTheLimitsIsReported()
    {
        // Pages opened by earlier tests may still be on their way to the recorder: let them land.
        qsizetype before = -1;
        // Stops once the count has stayed the same over 250 ms, or after 40 rounds, about 10
        // seconds. With counts of 1, 2 and 2 the loop waits twice and then ends with 2, the number
        // compared at the end.
        for (int i = 0; i < 40 && before != SessionTestSupport::runs(m_handlerRecord).size(); ++i) {
            before = SessionTestSupport::runs(m_handlerRecord).size();
            QTest::qWait(250);
        }
        Session session;
        LVTest::wait(session.loaded());
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        // One character more than the limit allows, so the smallest id that has to be refused.
        session.sendPick(QStringLiteral("workshop"),
                         QString(SharedState::Limits::idLength + 1, u'x'));
        // Checked straight after the call: the refusal is reported before sendPick() returns,
        // without a turn of the event loop.
        QCOMPARE(failed.count(), 1);
        // The signal names the kind of write that failed, so a listener can tell a lost pick from
        // a failed sign-out.
        QCOMPARE(failed.first().first().value<Session::RecordWrite>(),
                 Session::RecordWrite::SendPick);
        QVERIFY(!stored().contains(u"pick"));
        QVERIFY(!session.pendingPick());
        // No chart page was opened for it.
        QTest::qWait(500);
        QCOMPARE(SessionTestSupport::runs(m_handlerRecord).size(), before);
    }

    // A store that turns out locked when the app writes: reported at once, nothing written, and
    // the session says the store is locked.
    void writeToALockedStoreIsReported()
    {
        store({{QStringLiteral("account"), accountJson(m_token, m_email)},
               {QStringLiteral("accountAt"), 1000.0}});
        Session session;
        LVTest::wait(session.loaded());
        QVERIFY(!session.storeLocked());
        QSignalSpy failed(&session, &Session::recordWriteFailed);
        QSignalSpy locked(&session, &Session::storeLockedChanged);
        // Comes after the load, so the sign-out's write is the one that meets it. A single status
        // is scripted, and the store answers normally again afterwards, which the reads below
        // depend on.
        m_keychain->scriptStatuses({KeychainStatus::InteractionNotAllowed});
        // The wait ends normally although nothing was saved; the failure is told through
        // recordWriteFailed and not by the future.
        LVTest::wait(session.signOut());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().value<Session::RecordWrite>(),
                 Session::RecordWrite::SignOut);
        QVERIFY(session.storeLocked());
        QCOMPARE(locked.count(), 1);
        QVERIFY(stored().contains(u"account"));
        // The session goes on showing the account, in step with the record that still holds it.
        QCOMPARE(session.account(), (Account{m_token, m_email}));
        // Once readable again, the next reload clears the mark.
        QCoro::waitFor(session.reload());
        QVERIFY(!session.storeLocked());
    }

    // Last: the service goes away for good.
    void refreshWithTheServiceGone()
    {
        const QJsonObject before{
            {QStringLiteral("account"), accountJson(m_token, QStringLiteral("old@example.com"))},
            {QStringLiteral("accountAt"), 1000.0}};
        store(before);
        Session session;
        LVTest::wait(session.loaded());
        // Destroyed after the session has loaded, so the refresh below meets a connection that
        // can't be made, not an error answer.
        m_service.reset();
        LVTest::run(session.refreshAccount());
        // Being unable to reach the service says nothing about the account, so record and session
        // have to stay as they were.
        QCOMPARE(stored(), before);
        QCOMPARE(session.account(), (Account{m_token, QStringLiteral("old@example.com")}));
    }

    // Takes the test's keychain out of SharedState, which would otherwise keep using it after the
    // tests.
    void cleanupTestCase() { SharedState::setKeychain(nullptr); }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
