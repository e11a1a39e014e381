#include "hospital/database/signinguard.h"

#include "audit/audittrail.h"
#include "base/datetimetext.h"
#include "hospital/database/accounts.h"
#include "db/connection.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/text.h"

#include <QCryptographicHash>
#include <QTimeZone>

namespace ward::hospital {

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");
// Orders the counting of tries on servers where a transaction's write lock does not.
constexpr int kFailureLock = 120008;

QDateTime parseUtc(const QString& text) {
    QDateTime when = QDateTime::fromString(text, kTimeFormat);
    if (when.isValid()) when.setTimeZone(QTimeZone::utc());
    return when;
}

QString utcText(const QDateTime& when) { return when.toUTC().toString(kTimeFormat); }

// The failures are kept under a hash of the typed code: a password typed into the code box by
// mistake is never stored in the clear.
QString failureKey(const QString& code) {
    return QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString failureTable(const DbConnection& connection) {
    return connection.dialect().table(QStringLiteral("Build_File"), QStringLiteral("tbSignInFailure"));
}

struct Failures {
    int count = 0;
    QDateTime last;
    QDateTime lockedUntil;
};
} // namespace

SignInGuard::SignInGuard(DbConnection& connection, SignInLimits limits)
    : m_connection(connection), m_limits(limits) {}

SignInGuard::Answer SignInGuard::attempt(const QString& employeeCode, const QString& password) {
    const QString code = TrimSpaces(employeeCode);
    // The hash check comes first and always, so a refusal takes as long whatever its reason.
    Accounts accounts(m_connection);
    const bool passwordMatches = accounts.verify(code, password);
    const bool codeExists = !accounts.nameOf(code).isEmpty();
    const QString key = failureKey(code);

    Transaction transaction(m_connection);
    const QString lock = m_connection.dialect().serializeWriters(kFailureLock);
    if (!lock.isEmpty()) Statement(m_connection, lock).exec();

    Statement clock(m_connection, QStringLiteral("SELECT ") + m_connection.dialect().serverUtcText());
    clock.exec();
    clock.next();
    const QDateTime now = parseUtc(clock.text(0));

    Failures failures;
    Statement read(m_connection, QStringLiteral("SELECT Failures, LastFailure, LockedUntil FROM %1 WHERE CodeKey = :key")
                                     .arg(failureTable(m_connection)));
    read.bind(QStringLiteral(":key"), key).exec();
    const bool known = read.next();
    if (known) failures = {read.value(0).toInt(), parseUtc(read.text(1)), parseUtc(read.text(2))};

    Answer answer;
    audit::Action action = audit::Action::SignInRefused;
    QString details;
    if (failures.lockedUntil.isValid() && now < failures.lockedUntil) {
        answer = {Outcome::Locked, failures.lockedUntil};
        action = audit::Action::SignInLocked;
        details = QStringLiteral("locked until %1 UTC").arg(utcText(failures.lockedUntil));
    } else if (failures.count >= m_limits.freeFailures && failures.last.isValid()) {
        const int doublings = qMin(failures.count - m_limits.freeFailures, 16);
        const qint64 wait = qMin<qint64>(qint64(m_limits.firstWaitSeconds) << doublings, m_limits.longestWaitSeconds);
        if (now < failures.last.addSecs(wait)) {
            answer = {Outcome::Waiting, failures.last.addSecs(wait)};
            details = QStringLiteral("tried again within %1 s of failure %2").arg(wait).arg(failures.count);
        }
    }

    if (answer.retryAt.isNull() && passwordMatches) {
        answer.outcome = Outcome::SignedIn;
        action = audit::Action::SignIn;
        Statement forget(m_connection, QStringLiteral("DELETE FROM %1 WHERE CodeKey = :key").arg(failureTable(m_connection)));
        forget.bind(QStringLiteral(":key"), key).exec();
    } else if (answer.retryAt.isNull()) {
        // A try that was checked and failed counts; one refused for waiting does not.
        const int count = failures.count + 1;
        QDateTime lockedUntil;
        if (count >= m_limits.lockAfterFailures) {
            lockedUntil = now.addSecs(qint64(m_limits.lockMinutes) * 60);
            answer = {Outcome::Locked, lockedUntil};
            action = audit::Action::SignInLocked;
            details = QStringLiteral("failure %1; locked until %2 UTC").arg(count).arg(utcText(lockedUntil));
        } else {
            answer.outcome = Outcome::Refused;
            details = QStringLiteral("wrong employee code or password; failure %1").arg(count);
        }
        Statement store(m_connection,
                        (known ? QStringLiteral("UPDATE %1 SET Failures = :count, LastFailure = :last, LockedUntil = :locked"
                                                " WHERE CodeKey = :key")
                               : QStringLiteral("INSERT INTO %1 (CodeKey, Failures, LastFailure, LockedUntil)"
                                                " VALUES (:key, :count, :last, :locked)"))
                            .arg(failureTable(m_connection)));
        store.bind(QStringLiteral(":key"), key)
            .bind(QStringLiteral(":count"), count)
            .bind(QStringLiteral(":last"), utcText(now))
            .bind(QStringLiteral(":locked"), lockedUntil.isValid() ? utcText(lockedUntil) : QString())
            .exec();
    }
    // An unknown code is left out of the audit trail too.
    if (!codeExists) details = QStringLiteral("unknown employee code; ") + details;
    audit::Append(m_connection, {codeExists ? code : QString(), action, QString(), details});
    transaction.commit();
    return answer;
}

bool SignInGuard::unlock(const QString& employeeCode) {
    Statement forget(m_connection, QStringLiteral("DELETE FROM %1 WHERE CodeKey = :key").arg(failureTable(m_connection)));
    forget.bind(QStringLiteral(":key"), failureKey(TrimSpaces(employeeCode))).exec();
    return forget.rowsAffected() > 0;
}

QString SignInGuard::Explanation(const Answer& answer) {
    const QString at = TimeText(answer.retryAt.toLocalTime().time());
    if (answer.outcome == Outcome::Locked)
        return QStringLiteral("Too many failed sign-ins: this employee code is locked until %1. "
                              "The hospital's IT department can unlock it sooner.")
            .arg(at);
    if (answer.outcome == Outcome::Waiting)
        return QStringLiteral("Too many failed sign-ins for this employee code. Wait until %1, then try again.").arg(at);
    return QString();
}

} // namespace ward::hospital
