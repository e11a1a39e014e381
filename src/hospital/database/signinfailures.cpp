/*
 * Keeps failed sign-ins in Build_File.tbSignInFailure, one row per SHA-256 hex key, with times
 * stored as fixed-width UTC text so that SQL comparisons of the texts order the times. serverNow()
 * reads the database's clock, and read() and store() load and upsert one row. Every store is
 * followed by trim(), which deletes expired rows and the surplus rows of unknown codes. The class
 * keeps a reference to the connection, which must outlive it, and opens no transaction of its own.
 */
#include "hospital/database/signinfailures.h"

#include "db/connection.h"
#include "db/statement.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <climits>

namespace ward::hospital {

namespace {
// The 'T' and 'Z' stand as literal characters, and every field has a fixed width (milliseconds
// always three digits), so each valid time gives text of the same length.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");
// trim deletes a row once its last failure is more than this many days old, unless its lock still
// runs.
constexpr int kKeptDays = 1;

QDateTime parseUtc(const QString& text) {
    // Text that does not parse, such as the empty text stored for no time, stays invalid. A parsed
    // time is then marked UTC, because the stored text is UTC.
    QDateTime when = QDateTime::fromString(text, kTimeFormat);
    if (when.isValid()) when.setTimeZone(QTimeZone::utc());
    return when;
}

QString failureTable(const DbConnection& connection) {
    return connection.dialect().table(QStringLiteral("Build_File"), QStringLiteral("tbSignInFailure"));
}
} // namespace

SignInFailures::SignInFailures(const DbConnection& connection, int unknownCodesKept)
    : m_connection(connection), m_unknownCodesKept(unknownCodesKept) {}

QString SignInFailures::KeyOf(const QString& canonicalCode) {
    // Always 64 hex characters, and the same for every call with one canonical code.
    return QString::fromLatin1(QCryptographicHash::hash(canonicalCode.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SignInFailures::UtcText(const QDateTime& when) {
    // An invalid time is stored as the empty text. In trim, an empty LockedUntil sorts below any
    // time text, so it counts as a lock that has ended.
    return when.isValid() ? when.toUTC().toString(kTimeFormat) : QString();
}

QDateTime SignInFailures::serverNow() const {
    // Every workstation reads the same clock, so waits and locks do not depend on a workstation's
    // own clock. The query returns one row.
    Statement clock(m_connection, QStringLiteral("SELECT ") + m_connection.dialect().serverUtcText());
    clock.exec();
    clock.next();
    return parseUtc(clock.text(0));
}

SignInFailures::Record SignInFailures::read(const QString& key) const {
    Statement select(m_connection, QStringLiteral("SELECT Failures, LastFailure, LockedUntil FROM %1 WHERE CodeKey = :key")
                                       .arg(failureTable(m_connection)));
    select.bind(QStringLiteral(":key"), key).exec();
    // With no row, the default Record is returned: count 0 and both times invalid.
    if (!select.next()) return {};
    return {select.value(0).toInt(), parseUtc(select.text(1)), parseUtc(select.text(2))};
}

void SignInFailures::store(const QString& key, const Record& record, bool forAccount, const QDateTime& now) {
    Statement upsert(m_connection, QStringLiteral("INSERT INTO %1 (CodeKey, Failures, LastFailure, LockedUntil, ForAccount)"
                                                  " VALUES (:key, :count, :last, :locked, :account) ON CONFLICT (CodeKey)"
                                                  " DO UPDATE SET Failures = excluded.Failures, LastFailure ="
                                                  " excluded.LastFailure, LockedUntil = excluded.LockedUntil,"
                                                  " ForAccount = excluded.ForAccount")
                                       .arg(failureTable(m_connection)));
    // ForAccount is stored as 1 or 0; the surplus trim only ever deletes rows with 0.
    upsert.bind(QStringLiteral(":key"), key)
        .bind(QStringLiteral(":count"), record.count)
        .bind(QStringLiteral(":last"), UtcText(record.last))
        .bind(QStringLiteral(":locked"), UtcText(record.lockedUntil))
        .bind(QStringLiteral(":account"), forAccount ? 1 : 0)
        .exec();
    // Trimming after every store keeps the table bounded however many different codes are typed.
    trim(now);
}

bool SignInFailures::forget(const QString& key) {
    Statement remove(m_connection, QStringLiteral("DELETE FROM %1 WHERE CodeKey = :key").arg(failureTable(m_connection)));
    remove.bind(QStringLiteral(":key"), key).exec();
    // Zero rows affected means the key had no row.
    return remove.rowsAffected() > 0;
}

// Old failures go; the oldest codes nobody carries make room; an account's failures are never
// forgotten early.
void SignInFailures::trim(const QDateTime& now) {
    const QString table = failureTable(m_connection);
    Statement old(m_connection, QStringLiteral("DELETE FROM %1 WHERE LastFailure < :cutoff AND"
                                               " (LockedUntil IS NULL OR LockedUntil < :now)")
                                    .arg(table));
    // Example: with now at 10:00 on the 2nd, the cutoff is 10:00 on the 1st. A row whose last
    // failure was 09:59 on the 1st goes, unless its lock lasts beyond 10:00 on the 2nd.
    old.bind(QStringLiteral(":cutoff"), UtcText(now.addDays(-kKeptDays))).bind(QStringLiteral(":now"), UtcText(now)).exec();
    // Read from the index backwards: the newest kept entries are skipped, the few beyond them go.
    Statement surplus(m_connection, QStringLiteral("DELETE FROM %1 WHERE CodeKey IN (SELECT CodeKey FROM %1 WHERE"
                                                   " ForAccount = 0 ORDER BY ForAccount DESC, LastFailure DESC,"
                                                   " CodeKey DESC%2 OFFSET :kept)")
                                        .arg(table, m_connection.dialect().limit(INT_MAX)));
    // Among the rows with ForAccount 0, the newest m_unknownCodesKept (by LastFailure, then
    // CodeKey) are skipped, and the rest are deleted. With 1000 kept and 1003 such rows, the 3
    // oldest go. OFFSET needs a LIMIT before it on SQLite, so the dialect writes the largest
    // limit.
    surplus.bind(QStringLiteral(":kept"), m_unknownCodesKept).exec();
}

} // namespace ward::hospital
