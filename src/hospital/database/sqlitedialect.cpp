#include "hospital/database/sqlitedialect.h"

#include "base/error.h"
#include "db/busywait.h"
#include "db/qtsqllink.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <cstdint>
#include <sqlite3.h>

namespace ward::hospital {

QString SqliteDialect::name() const { return QStringLiteral("sqlite"); }

QString SqliteDialect::serverNow() const { return QStringLiteral("datetime('now', 'localtime')"); }

// A column declared numeric still keeps an empty text on SQLite, and '' = 0 is false there.
QString SqliteDialect::validMarker(const QString& column) const {
    return QStringLiteral("(%1 = 0 OR %1 IS NULL OR %1 = '')").arg(column);
}

// SQLite's LIKE ignores the case of ASCII letters, as lower() does; written without lower() it
// can walk a NOCASE index of the column instead of reading every row.
QString SqliteDialect::beginsWith(const QString& column, const QString& placeholder) const {
    return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(column, placeholder);
}

// Rows are appended with growing row ids, so the largest is about the count, found in one step.
QString SqliteDialect::estimatedRows(const QString& database, const QString& table) const {
    return QStringLiteral("(SELECT coalesce(max(rowid), 0) FROM %1)").arg(this->table(database, table));
}

// The same counts as the server's checklist procedure: one row when the admission exists.
QString SqliteDialect::dischargeChecklist(const QString& placeholder) const {
    return QStringLiteral(
               "SELECT"
               " (SELECT count(*) FROM Medicare.tbDischargeDiagnosis d WHERE d.IDNum = a.IDNum) AS FinalDiagnosisCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeCourse c WHERE c.IDNum = a.IDNum) AS CourseCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeProcedure p WHERE p.IDNum = a.IDNum) AS ProceduresCount,"
               " (SELECT count(*) FROM Medicare.tbDischargeMedication m WHERE m.IDNum = a.IDNum) AS Meds"
               " FROM Patient_Data.tbPatient a WHERE a.IDNum = %1")
        .arg(placeholder);
}

QVariant SqliteDialect::dateTimeValue(const QDateTime& when) const {
    if (!when.isValid()) return QVariant(QMetaType(QMetaType::QString));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SqliteDialect::serverUtcText() const { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"); }

// BEGIN IMMEDIATE already holds the one write lock of the files.
QString SqliteDialect::serializeWriters(int) const { return QString(); }

QString SqliteDialect::serializeWritersOf(const QString&) const { return QString(); }

// Takes the write lock at once, so a save never fails half-way on "database is locked".
QString SqliteDialect::beginTransaction() const { return QStringLiteral("BEGIN IMMEDIATE"); }

namespace {
sqlite3* SqliteHandle(const DbConnection& connection) { return SqliteHandleOf(QtSqlDatabase(connection)); }

// One value read straight from the database file's pages as the reader asks for it. The open
// value holds the connection's read transaction, so the rest of the row stays as read with it.
class ValueDevice final : public QIODevice {
public:
    explicit ValueDevice(sqlite3_blob* blob) : m_blob(blob) { open(QIODevice::ReadOnly); }
    ~ValueDevice() override { sqlite3_blob_close(m_blob); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return sqlite3_blob_bytes(m_blob); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = qMin(maxSize, size() - pos());
        if (count <= 0) return count == 0 ? 0 : -1;
        if (const int failed = sqlite3_blob_read(m_blob, data, int(count), int(pos())); failed != SQLITE_OK) {
            setErrorString(QString::fromUtf8(sqlite3_errstr(failed)));
            return -1;
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    sqlite3_blob* m_blob;
};

// Called by SQLite again and again while another connection holds the lock it needs; `context`
// carries the time-out in milliseconds. One wait at a time per thread (tests run workstations on
// threads of their own).
int WaitWhileBusy(void* context, int turn) {
    thread_local QElapsedTimer waited;
    if (turn == 0) waited.start();
    const std::chrono::milliseconds timeout(reinterpret_cast<std::intptr_t>(context));
    return BusyWait::keepWaiting(std::chrono::milliseconds(waited.elapsed()), timeout) ? 1 : 0;
}
} // namespace

// Instead of SQLite's own busy time-out, which sleeps without a break: the wait is handed to
// BusyWait, so the windows keep painting and the person can give up.
void SqliteDialect::applyCommandTimeout(const DbConnection& connection, int seconds) const {
    sqlite3* sqlite = SqliteHandle(connection);
    if (!sqlite)
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("Setting the command time-out: the database is not open."));
    const std::intptr_t timeoutMs = std::intptr_t{qMax(0, seconds)} * 1000;
    if (sqlite3_busy_handler(sqlite, &WaitWhileBusy, reinterpret_cast<void*>(timeoutMs)) != SQLITE_OK)
        throw Error(ErrorNumber::Database, QStringLiteral("Setting the command time-out failed."));
}

QString SqliteDialect::valueAddress() const { return QStringLiteral("rowid"); }

// A stored picture is decoded from the file's pages as it is read, instead of lying whole in memory
// twice first (SQLite's copy of the row and the driver's copy of the value): fresh megabytes that
// cost more to fill than the decoding itself.
std::unique_ptr<QIODevice> SqliteDialect::openValue(const DbConnection& connection, const QString& database,
                                                    const QString& table, const QString& column,
                                                    qint64 address) const {
    sqlite3* sqlite = SqliteHandle(connection);
    if (!sqlite) return nullptr;
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(sqlite, database.toUtf8().constData(), table.toUtf8().constData(),
                          column.toUtf8().constData(), address, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob); // a failed open may still hand one back
        return nullptr;
    }
    return std::make_unique<ValueDevice>(blob);
}

} // namespace ward::hospital
