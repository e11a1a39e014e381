/*
 * Decides each password try for an employee code. It first checks the password against the
 * accounts. Then, inside one transaction, it reads the code's failure row, refuses the try while a
 * lock or a growing wait is in force, and otherwise signs the employee in (forgetting the
 * failures) or counts a failure, locking the code once enough have gathered. Each try ends with an
 * audit row written in that transaction before the commit. unlock() deletes a code's row without
 * opening a transaction, and Explanation() turns a waiting or locked answer into the window's
 * text.
 */
#include "hospital/database/signinguard.h"

#include "audit/audittrail.h"
#include "base/datetimetext.h"
#include "hospital/database/accounts.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "hospital/database/accounts.h"
#include "hospital/database/employeecode.h"
#include "hospital/database/signinfailures.h"


namespace ward::hospital {

namespace {
// Orders the counting of tries on servers where a transaction's write lock does not.
constexpr int kFailureLock = 120008;
} // namespace

// The connection is kept by reference and must outlive the guard; the limits are copied.
SignInGuard::SignInGuard(DbConnection& connection, SignInLimits limits)
    : m_connection(connection), m_limits(limits) {}

SignInGuard::Answer SignInGuard::attempt(const QString& employeeCode, const QString& password) {
    // Nothing below sees the code as typed: every form of one code counts against that code.
    const QString code = CanonicalEmployeeCode(employeeCode);
    // The hash check comes first and always, so a refusal takes as long whatever its reason.
    Accounts accounts(m_connection);
    // The result is used only after waits and locks have been checked, so the right password
    // during a lock still gets Locked.
    const bool passwordMatches = accounts.verify(code, password);
    // Empty when no account has the code. The stored form, not the typed one, is what a successful
    // answer returns.
    const QString accountCode = accounts.storedCode(code);
    const bool codeExists = !accountCode.isEmpty();
    const QString key = SignInFailures::KeyOf(code);

    Transaction transaction(m_connection);
    const QString lock = m_connection.dialect().serializeWriters(kFailureLock);
    // The text is empty on SQLite, where BEGIN IMMEDIATE already lets one writer in at a time.
    // Without the lock, two workstations could read the same count and each store that count plus
    // one.
    if (!lock.isEmpty()) Statement(m_connection, lock).exec();
    SignInFailures ledger(m_connection, m_limits.unknownCodesKept);
    // Read after the lock is held, so the time and the row belong to the same turn.
    const QDateTime now = ledger.serverNow();
    const SignInFailures::Record failures = ledger.read(key);

    Answer answer;
    audit::Action action = audit::Action::SignInRefused;
    QString details;
    // A lock in force is answered first, and no failure is added for the try.
    if (failures.lockedUntil.isValid() && now < failures.lockedUntil) {
        answer = {Outcome::Locked, failures.lockedUntil, QString()};
        action = audit::Action::SignInLocked;
        details = QStringLiteral("locked until %1 UTC").arg(SignInFailures::UtcText(failures.lockedUntil));
    } else if (failures.count >= m_limits.freeFailures && failures.last.isValid()) {
        // Example with the default limits: count 3 gives 0 doublings and 1 s, count 5 gives 4 s,
        // and count 9 gives 64 s, capped at 60. The cap of 16 keeps the shift small whatever the
        // count.
        const int doublings = qMin(failures.count - m_limits.freeFailures, 16);
        const qint64 wait = qMin<qint64>(qint64(m_limits.firstWaitSeconds) << doublings, m_limits.longestWaitSeconds);
        // Once the wait has passed, the try falls through to the password result below.
        if (now < failures.last.addSecs(wait)) {
            answer = {Outcome::Waiting, failures.last.addSecs(wait), QString()};
            details = QStringLiteral("tried again within %1 s of failure %2").arg(wait).arg(failures.count);
        }
    }

    // A null retryAt means neither a lock nor a wait applied to this try.
    if (answer.retryAt.isNull() && passwordMatches) {
        answer.outcome = Outcome::SignedIn;
        answer.employeeCode = accountCode;
        action = audit::Action::SignIn;
        ledger.forget(key);
    } else if (answer.retryAt.isNull()) {
        // A try that was checked and failed counts; one refused for waiting does not.
        SignInFailures::Record counted{failures.count + 1, now, {}};
        // With the defaults, the 10th counted failure locks the code for 15 minutes. The count is
        // not reset when a lock runs out, so failure 11 locks it again at once.
        if (counted.count >= m_limits.lockAfterFailures) {
            counted.lockedUntil = now.addSecs(qint64(m_limits.lockMinutes) * 60);
            answer = {Outcome::Locked, counted.lockedUntil, QString()};
            action = audit::Action::SignInLocked;
            details = QStringLiteral("failure %1; locked until %2 UTC").arg(counted.count).arg(SignInFailures::UtcText(counted.lockedUntil));
        } else {
            answer.outcome = Outcome::Refused;
            details = QStringLiteral("wrong employee code or password; failure %1").arg(counted.count);
        }
        // codeExists becomes ForAccount, so only rows of unknown codes are trimmed for surplus.
        ledger.store(key, counted, codeExists, now);
    }
    // An unknown code, perhaps a password typed into the wrong box, is left out of the audit trail too.
    if (!codeExists) details = QStringLiteral("unknown employee code; ") + details;
    // For an unknown code accountCode is empty, so the audit row carries no form of what was
    // typed.
    audit::Append(m_connection, {accountCode, action, QString(), details});
    transaction.commit();
    return answer;
}

bool SignInGuard::unlock(const QString& employeeCode) {
    // The code is taken in canonical form, so any way of typing it unlocks the same row.
    return SignInFailures(m_connection, m_limits.unknownCodesKept)
        .forget(SignInFailures::KeyOf(CanonicalEmployeeCode(employeeCode)));
}

QString SignInGuard::Explanation(const Answer& answer) {
    // retryAt is UTC and shown in local time, as a time of day only.
    const QString at = TimeText(answer.retryAt.toLocalTime().time());
    if (answer.outcome == Outcome::Locked)
        return QStringLiteral("Too many failed sign-ins: this employee code is locked until %1. "
                              "The hospital's IT department can unlock it sooner.")
            .arg(at);
    if (answer.outcome == Outcome::Waiting)
        return QStringLiteral("Too many failed sign-ins for this employee code. Wait until %1, then try again.").arg(at);
    // A signed-in or refused answer has no explanation.
    return QString();
}

} // namespace ward::hospital
