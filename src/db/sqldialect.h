#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

class QIODevice;

namespace ward {

class DbConnection;

// The few pieces of SQL that differ between database servers. Every statement of the program is
// written once, in the common form, and asks its dialect for these pieces.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    virtual QString name() const = 0; // "sqlite", "postgresql"

    // A table's full name, database and table: Patient_Data.tbPatientHistory.
    virtual QString table(const QString& database, const QString& table) const;

    // The server's clock, as an expression (the vital-signs insert stamps rows with it).
    virtual QString serverNow() const = 0;

    // A trailing clause that keeps at most `rows` rows of an ordered select (standard LIMIT).
    virtual QString limit(int rows) const;

    // A condition that holds for the valid vital-sign rows: Marker 0, NULL or empty.
    virtual QString validMarker(const QString& column) const = 0;

    // A condition that `column` begins with the text bound to `placeholder`, compared as the
    // hospital's other modules compare names (case-insensitive). Bind LikePrefixPattern(text).
    virtual QString beginsWith(const QString& column, const QString& placeholder) const = 0;

    // An expression for about how many rows a table holds, read from what the server keeps about
    // the table rather than counted (0 when it keeps nothing yet).
    virtual QString estimatedRows(const QString& database, const QString& table) const = 0;

    // A select of the discharge checklist counts (FinalDiagnosisCount, CourseCount,
    // ProceduresCount, Meds) for the admission bound to `placeholder`.
    virtual QString dischargeChecklist(const QString& placeholder) const = 0;

    // The value to bind for a date and time column.
    virtual QVariant dateTimeValue(const QDateTime& when) const = 0;

    // A condition comparing `column` with its original value bound to `placeholder`, for the
    // optimistic lock (null originals use IS NULL and bind nothing).
    virtual QString equalsOriginal(const QString& column, const QString& placeholder,
                                   const QVariant& original) const;

    // The server's clock in UTC with milliseconds, as text: 2026-12-13T03:55:12.345Z.
    virtual QString serverUtcText() const = 0;

    // A statement that makes other writers of the same `key` wait until this transaction ends;
    // the empty text when the transaction's own write lock already does that.
    virtual QString serializeWriters(int key) const = 0;

    // The same for a key given as text, bound to `placeholder` (an admission, say): writers of other
    // keys go on. The empty text where the transaction's own write lock already does that.
    virtual QString serializeWritersOf(const QString& placeholder) const = 0;

    // A trailing clause that locks the selected rows until the transaction ends; empty where the
    // transaction holds the write lock from its start.
    virtual QString lockRows() const { return {}; }

    // Starts a write transaction that holds its locks from the first statement on.
    virtual QString beginTransaction() const = 0;

    // Applies the session's command time-out (seconds) to an open connection.
    virtual void applyCommandTimeout(const DbConnection& connection, int seconds) const = 0;

    // Reading one large value (a stored picture) in pieces instead of whole: the column that
    // addresses a row for openValue, empty where the server has no such reading and the value is
    // selected whole.
    virtual QString valueAddress() const { return {}; }

    // Opens the value of `column` in the row at `address` for reading in pieces, or null when it
    // cannot be opened so (no such row, no such reading). While it is open, every statement of
    // the connection sees the database as it was when it opened.
    virtual std::unique_ptr<QIODevice> openValue(const DbConnection& connection, const QString& database,
                                                 const QString& table, const QString& column, qint64 address) const;
};

// The bound pattern for SqlDialect::beginsWith: the text with LIKE's wildcards escaped, then '%'.
QString LikePrefixPattern(const QString& prefix);

// The bound pattern for SqlDialect::beginsWith where the typed text is a LIKE pattern of its own:
// '%' matches any run of characters and '_' one character; the escape character stays a plain
// character. Then '%'.
QString LikeTypedPattern(const QString& typed);

} // namespace ward
