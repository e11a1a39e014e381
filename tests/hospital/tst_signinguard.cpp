// Sign-in cannot be guessed at speed: failures of one employee code, counted in the database,
// make the next try wait longer and then lock the code, on every workstation and after a restart;
// an unknown code is treated the same; the administrator can unlock; every try is audited. Every
// way of typing one code counts against that code, and no input grows the failure table for ever.

#include "audit/auditquery.h"
#include "db/transaction.h"
#include "hospital/database/accounts.h"
#include "hospital/database/employeecode.h"
#include "hospital/database/signinfailures.h"
#include "hospital/database/signinguard.h"
#include "hospital/frmsignin.h"
#include "hospital/usersession.h"
#include "testsession.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace ward;
using namespace ward::test;
using Guard = hospital::SignInGuard;
using Outcome = hospital::SignInGuard::Outcome;

namespace {
const QString kPassword = u"correct horse 7"_qs;

// Moves the stored failures of a code into the past, as the minutes passing would.
void letTimePass(TestHospital& hospital) {
    hospital.exec(u"UPDATE Build_File.tbSignInFailure SET LastFailure = '2000-01-01T00:00:00.000Z' WHERE LastFailure <> ''"_qs);
    hospital.exec(u"UPDATE Build_File.tbSignInFailure SET LockedUntil = '2000-01-01T00:15:00.000Z' WHERE LockedUntil <> ''"_qs);
}

QStringList actionsOf(DbConnection& connection, const QString& code) {
    QStringList actions;
    for (const audit::Row& row : audit::ReadRows(connection, {{}, code, {}, {}})) actions << row.action;
    return actions;
}
} // namespace

class TestSignInGuard : public QObject {
    Q_OBJECT
private slots:
    void failuresCountOnEveryWorkstation_data();
    void failuresCountOnEveryWorkstation();
    void signInWindowSaysWhenToTryAgain();
    void everyFormOfAWaitingCodeWaits_data();
    void everyFormOfAWaitingCodeWaits();
    void failureTableStaysBounded_data() { AddBackendRows(); }
    void failureTableStaysBounded();
};

void TestSignInGuard::failuresCountOnEveryWorkstation_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("code");
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s known code", name) << backend << u"N2001"_qs;
        QTest::addRow("%s unknown code", name) << backend << u"N7777"_qs;
    }
}

void TestSignInGuard::failuresCountOnEveryWorkstation() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, code);
    TestHospital hospital(backend);
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    auto otherWorkstation = hospital.openSecondConnection();
    // Waits long enough that no try of the test comes after one has run out; letTimePass ends them.
    const hospital::SignInLimits limits{3, 3600, 3600, 10, 15};
    Guard first(hospital.connection(), limits);
    Guard second(*otherWorkstation, limits);

    // Three free failures, then each try must wait: on the other workstation too, right password
    // or not.
    for (int i = 0; i < 3; ++i) QCOMPARE(first.attempt(code, u"wrong guess %1"_qs.arg(i)).outcome, Outcome::Refused);
    const Guard::Answer waiting = second.attempt(code, kPassword);
    QCOMPARE(waiting.outcome, Outcome::Waiting);
    QVERIFY(Guard::Explanation(waiting).contains(u"Wait until"_qs));
    // A try made while waiting is not checked and not counted.
    letTimePass(hospital);
    for (int failure = 4; failure < 10; ++failure) {
        QCOMPARE(second.attempt(code, u"wrong again"_qs).outcome, Outcome::Refused);
        QCOMPARE(first.attempt(code, kPassword).outcome, Outcome::Waiting);
        letTimePass(hospital);
    }
    const Guard::Answer locked = first.attempt(code, u"tenth wrong"_qs);
    QCOMPARE(locked.outcome, Outcome::Locked);
    QVERIFY(Guard::Explanation(locked).contains(u"locked until"_qs));
    // A restart (a new connection) still finds the lock, and the right password does not open it.
    auto afterRestart = hospital.openSecondConnection();
    QCOMPARE(Guard(*afterRestart, limits).attempt(code, kPassword).outcome, Outcome::Locked);

    // When the lock has run out the right password signs in; an unknown code's next failure locks
    // it again at once.
    const bool known = code == u"N2001";
    letTimePass(hospital);
    QCOMPARE(second.attempt(code, known ? kPassword : u"eleventh"_qs).outcome, known ? Outcome::SignedIn : Outcome::Locked);
    if (known) QCOMPARE(hospital.count(u"SELECT count(*) FROM Build_File.tbSignInFailure"_qs), 0);

    // The administrator's unlock forgets the failures at once.
    for (int i = 0; i < 10; ++i) {
        letTimePass(hospital);
        first.attempt(code, u"wrong"_qs);
    }
    QCOMPARE(first.attempt(code, kPassword).outcome, Outcome::Locked);
    QVERIFY(Guard(hospital.connection()).unlock(code));
    QCOMPARE(first.attempt(code, kPassword).outcome, known ? Outcome::SignedIn : Outcome::Refused);

    // An unknown code, perhaps a password typed into the wrong box, is stored nowhere.
    const QStringList actions = actionsOf(hospital.connection(), known ? code : QString());
    QVERIFY(actions.contains(u"sign-in refused"_qs));
    QVERIFY(actions.contains(u"sign-in locked"_qs));
    QCOMPARE(actions.contains(u"sign-in"_qs), known);
    for (const audit::Row& row : audit::ReadRows(hospital.connection(), {}))
        QVERIFY2(!row.details.contains(kPassword) && !row.details.contains(u"guess"_qs), qPrintable(row.details));
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Build_File.tbSignInFailure WHERE CodeKey = :c"_qs, {{u":c"_qs, code}}), 0);
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail WHERE EmployeeCode = 'N7777' OR Details LIKE '%N7777%'"_qs), 0);
}

// Two sign-in windows on two workstations: the second is told to wait after the first's failures.
void TestSignInGuard::signInWindowSaysWhenToTryAgain() {
    TestHospital hospital(Backend::SQLite);
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    QStringList said;
    QString typedCode = u"N2001"_qs;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
        const QStringList passwords = said.isEmpty() ? QStringList{u"one"_qs, u"two"_qs, u"three"_qs} : QStringList{kPassword};
        for (const QString& password : passwords) {
            window.txtEmployeeCode->setText(typedCode);
            window.txtPassword->setText(password);
            QTest::mouseClick(window.cmdSignIn, Qt::LeftButton);
            said << window.lblMessage->text();
        }
        return window.result();
    });
    hospital::UserSession firstWorkstation([&hospital] { return hospital.settings(); });
    firstWorkstation.ShowMain();
    // However slow the machine, the second workstation tries while the wait still runs.
    hospital.exec(u"UPDATE Build_File.tbSignInFailure SET LastFailure = '2999-01-01T00:00:00.000Z'"_qs);
    hospital::UserSession secondWorkstation([&hospital] { return hospital.settings(); });
    secondWorkstation.ShowMain();

    QCOMPARE(said.size(), 4);
    for (int i = 0; i < 3; ++i) QCOMPARE(said.at(i), hospital::frmSignIn::kRefused);
    QVERIFY2(said.at(3).startsWith(u"Too many failed sign-ins"_qs), qPrintable(said.at(3)));
    QVERIFY(!secondWorkstation.Connected());

    // Once the wait is over, the code typed in any form signs in as the account's own code.
    letTimePass(hospital);
    typedCode = u" n2001"_qs + QChar(0xFFFE);
    hospital::UserSession thirdWorkstation([&hospital] { return hospital.settings(); });
    thirdWorkstation.ShowMain();
    QVERIFY(thirdWorkstation.Connected());
    QCOMPARE(thirdWorkstation.EmployeeCode(), u"N2001"_qs);
}

void TestSignInGuard::everyFormOfAWaitingCodeWaits_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("typed");
    const QList<std::pair<const char*, QString>> forms{
        {"trailing blanks", u"N0201  "_qs},
        {"leading blanks", u"  N0201"_qs},
        {"lower case", u"n0201"_qs},
        {"U+FFFE", u"N0201"_qs + QChar(0xFFFE)},
        {"U+FDD0", u"N0201"_qs + QChar(0xFDD0)},
        {"NUL", u"N0201"_qs + QChar(0)},
        {"lone high surrogate", u"N0201"_qs + QChar(0xD800)},
        {"lone low surrogate inside", u"N0"_qs + QChar(0xDC00) + u"201"_qs},
        {"all at once", u" n0"_qs + QChar(0xFFFE) + u"201"_qs + QChar(0) + u" "_qs},
    };
    for (const auto& [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}})
        for (const auto& [formName, typed] : forms) QTest::addRow("%s %s", backendName, formName) << backend << typed;
}

// With N0201 waiting, no other way of typing it signs in or escapes the count, and the session
// carries the account's own code.
void TestSignInGuard::everyFormOfAWaitingCodeWaits() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, typed);
    QCOMPARE(hospital::CanonicalEmployeeCode(typed), u"N0201"_qs);
    TestHospital hospital(backend);
    hospital::Accounts(hospital.connection()).add(u"N0201"_qs, u"Rosa Lim"_qs, u"NS"_qs, kPassword);
    Guard guard(hospital.connection(), {3, 3600, 3600, 10, 15});
    // Three failures of N0201 just now (as failuresCountOnEveryWorkstation makes them): it waits.
    hospital.exec(u"INSERT INTO Build_File.tbSignInFailure (CodeKey, Failures, LastFailure, LockedUntil, ForAccount)"
                  " VALUES (:k, 3, '2999-01-01T00:00:00.000Z', '', 1)"_qs,
                  {{u":k"_qs, hospital::SignInFailures::KeyOf(u"N0201"_qs)}});

    QCOMPARE(guard.attempt(typed, kPassword).outcome, Outcome::Waiting);
    letTimePass(hospital);
    QCOMPARE(guard.attempt(typed, u"wrong again"_qs).outcome, Outcome::Refused);
    QCOMPARE(guard.attempt(u"N0201"_qs, kPassword).outcome, Outcome::Waiting);
    // One row, under the canonical code, with the variant's failure counted.
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Build_File.tbSignInFailure"_qs), 1);
    QCOMPARE(hospital.scalar(u"SELECT Failures FROM Build_File.tbSignInFailure WHERE CodeKey = :k"_qs,
                             {{u":k"_qs, hospital::SignInFailures::KeyOf(u"N0201"_qs)}}),
             u"4"_qs);

    letTimePass(hospital);
    const Guard::Answer signedIn = guard.attempt(typed, kPassword);
    QCOMPARE(signedIn.outcome, Outcome::SignedIn);
    QCOMPARE(signedIn.employeeCode, u"N0201"_qs);
    // Each try is the account's in the audit trail: waiting, wrong, waiting, signed in.
    QCOMPARE(actionsOf(hospital.connection(), u"N0201"_qs),
             (QStringList{u"sign-in refused"_qs, u"sign-in refused"_qs, u"sign-in refused"_qs, u"sign-in"_qs}));
}

// 10,000 different unknown codes (SQLite; 2,000 on PostgreSQL) leave at most the kept number of
// rows; an account's failures and a lock stay, a day-old failure goes.
void TestSignInGuard::failureTableStaysBounded() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    hospital::Accounts(hospital.connection()).add(u"N0201"_qs, u"Rosa Lim"_qs, u"NS"_qs, kPassword);
    const hospital::SignInLimits limits;
    Guard guard(hospital.connection(), limits);
    QCOMPARE(guard.attempt(u"N0201"_qs, u"wrong"_qs).outcome, Outcome::Refused);
    QCOMPARE(guard.attempt(u"NOBODY"_qs, u"wrong"_qs).outcome, Outcome::Refused);
    hospital.exec(u"INSERT INTO Build_File.tbSignInFailure (CodeKey, Failures, LastFailure, LockedUntil, ForAccount)"
                  " VALUES ('day-old', 2, '2000-01-01T00:00:00.000Z', '', 1), ('locked', 10, '2000-01-01T00:00:00.000Z',"
                  " '2999-01-01T00:00:00.000Z', 1)"_qs);

    // The failures are recorded as attempt() records them, without 10,000 password checks.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    // In transactions of 100, as many workstations' tries would come. The server's round trips make
    // 10,000 slow there; twice the kept number shows its statements trim just the same.
    hospital::SignInFailures ledger(hospital.connection(), limits.unknownCodesKept);
    const int batches = backend == Backend::SQLite ? 100 : 2 * limits.unknownCodesKept / 100;
    for (int batch = 0; batch < batches; ++batch) {
        Transaction transaction(hospital.connection());
        for (int i = 0; i < 100; ++i)
            ledger.store(hospital::SignInFailures::KeyOf(u"UNKNOWN%1-%2"_qs.arg(batch).arg(i)), {1, later, {}}, false, later);
        transaction.commit();
    }
    const auto rows = [&hospital](const QString& condition) {
        return hospital.count(u"SELECT count(*) FROM Build_File.tbSignInFailure WHERE "_qs + condition);
    };
    QCOMPARE(rows(u"ForAccount = 0"_qs), limits.unknownCodesKept);
    QCOMPARE(rows(u"CodeKey = '%1'"_qs.arg(hospital::SignInFailures::KeyOf(u"N0201"_qs))), 1);
    QCOMPARE(rows(u"CodeKey = 'locked'"_qs), 1);
    QCOMPARE(rows(u"CodeKey = 'day-old'"_qs), 0);
    // The oldest unknown code made room first.
    QCOMPARE(rows(u"CodeKey = '%1'"_qs.arg(hospital::SignInFailures::KeyOf(u"NOBODY"_qs))), 0);
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Build_File.tbSignInFailure"_qs), limits.unknownCodesKept + 2);
}

QTEST_MAIN(TestSignInGuard)
#include "tst_signinguard.moc"
