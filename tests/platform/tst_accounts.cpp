/*
 * Checks how accounts map to and from their security identifiers. The current account's SID is
 * built from its effective user id, and looking that SID up gives the same account back. Malformed
 * or unknown SIDs find nothing. SIDs registered by hand are found until the registrations are
 * cleared.
 */
#include "platform/accounts.h"

#include <QTest>

#include <unistd.h>

class TestAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void currentAccountHasItsSid();
    void malformedOrUnknownSids_data();
    void malformedOrUnknownSids();
    void registeredSidsWin();
};

void TestAccounts::currentAccountHasItsSid() {
    const Accounts::AccountName me = Accounts::currentAccount();
    QVERIFY(!me.name.isEmpty());
    QVERIFY(!me.domain.isEmpty());
    QCOMPARE(me.domain, me.domain.toUpper());
    // The SID is the S-1-22-1 prefix followed by the effective uid, so running as uid 1000 gives
    // S-1-22-1-1000.
    QCOMPARE(Accounts::currentAccountSid(), QStringLiteral("S-1-22-1-%1").arg(geteuid()));
    const auto found = Accounts::lookupAccountSid(Accounts::currentAccountSid());
    QVERIFY(found);
    QCOMPARE(*found, me);
    QCOMPARE(me.qualified(), me.domain + QStringLiteral("\\") + me.name);
}

void TestAccounts::malformedOrUnknownSids_data() {
    QTest::addColumn<QString>("sid");
    QTest::newRow("empty") << "";
    QTest::newRow("garbage") << "not a sid";
    QTest::newRow("windows_domain_sid") << "S-1-5-21-1004336348-1177238915-682003330-512";
    // Only the S-1-22-1 form maps to users, so the 22-2 form is refused.
    QTest::newRow("unix_group_sid") << "S-1-22-2-0";
    QTest::newRow("overflowing_uid") << "S-1-22-1-99999999999";
    QTest::newRow("uid_of_nobody_known") << "S-1-22-1-4294967295";
    QTest::newRow("trailing_text") << "S-1-22-1-0x";
}

void TestAccounts::malformedOrUnknownSids() {
    QFETCH(QString, sid);
    QVERIFY(!Accounts::lookupAccountSid(sid));
}

void TestAccounts::registeredSidsWin() {
    const QString sid = QStringLiteral("S-1-5-21-1-2-3-1001");
    Accounts::registerAccount(sid, {QStringLiteral("ZAVOD"), QStringLiteral("ivanov")});
    // The padded, lower-case spelling still finds the entry, so the lookup ignores surrounding
    // blanks and letter case.
    const auto found = Accounts::lookupAccountSid(QStringLiteral(" s-1-5-21-1-2-3-1001 "));
    QVERIFY(found);
    QCOMPARE(found->qualified(), QStringLiteral("ZAVOD\\ivanov"));
    Accounts::clearRegisteredAccounts();
    QVERIFY(!Accounts::lookupAccountSid(sid));
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
