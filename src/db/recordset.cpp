/*
 * Holds the rows of one table in memory, each with its original and current values keyed by
 * lower-case column name, and writes the current row back. open reads rows, setValue records
 * changed columns in order, and update chooses insertRow or updateRow, then takes the written
 * values as the new originals. updateRow first tries a compare-and-set UPDATE. If nothing matched,
 * it rereads the row under a lock, compares it with SameStoredValue, and updates by key only if
 * the row is still unchanged. The connection is held by reference and must outlive the RecordSet.
 */
#include "db/recordset.h"

#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/values.h"

#include <optional>

namespace ward {

RecordSet::RecordSet(const DbConnection& connection, QString table, QStringList keyColumns)
    : m_connection(connection), m_table(std::move(table)), m_keyColumns(std::move(keyColumns)) {}

// Binding order does not matter, because each value is bound by its placeholder name.
void RecordSet::open(const QString& select, const QVariantHash& bindings) {
    Statement statement(m_connection, select);
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) statement.bind(it.key(), it.value());
    statement.exec();

    // Drops the previous rows and moves the position back to the first row.
    m_rows.clear();
    m_current = 0;
    const QSqlRecord record = statement.record();
    m_columns.clear();
    for (int i = 0; i < record.count(); ++i) m_columns << record.fieldName(i);
    // A key column missing from the select throws before any row is kept.
    for (const QString& key : m_keyColumns) {
        if (record.indexOf(key) < 0)
            throw Error(ErrorNumber::Database, QStringLiteral("The rows of %1 were read without their key column %2.")
                                                   .arg(m_table, key));
    }
    while (statement.next()) {
        Row row;
        // Keys are lower-cased here; of two columns whose names differ only in case, the later one
        // wins.
        for (int i = 0; i < m_columns.size(); ++i) row.original.insert(m_columns.at(i).toLower(), statement.value(i));
        row.values = row.original;
        m_rows.push_back(std::move(row));
    }
}

// eof is true on an empty result and once moveNext has passed the last row.
bool RecordSet::eof() const { return m_current < 0 || m_current >= m_rows.size(); }

RecordSet::Row& RecordSet::current() {
    if (eof()) throw Error(ErrorNumber::Database, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return m_rows[m_current];
}

const RecordSet::Row& RecordSet::current() const {
    return const_cast<RecordSet*>(this)->current();
}

QVariant RecordSet::value(const QString& column) const {
    const Row& row = current();
    auto it = row.values.constFind(column.toLower());
    if (it == row.values.cend())
        throw Error(ErrorNumber::Database, QStringLiteral("Item cannot be found: ") + column);
    return it.value();
}

QString RecordSet::text(const QString& column) const { return TextOf(value(column)); }

// A column is recorded as changed even when it gets its old value back; update sorts that out for
// lastWrittenColumns.
void RecordSet::setValue(const QString& column, const QVariant& value) {
    Row& row = current();
    const QString key = column.toLower();
    row.values.insert(key, value);
    // Kept in order of first assignment; a column set twice is listed once.
    if (!row.changed.contains(key)) row.changed << key;
}

// The new row has no originals, and it becomes current even if earlier rows remain unread.
void RecordSet::addNew() {
    Row row;
    row.isNew = true;
    m_rows.push_back(row);
    m_current = static_cast<int>(m_rows.size()) - 1;
}

void RecordSet::update() {
    Row& row = current();
    // Blocks changes to a row inserted without its key, since updates find rows by their original
    // key values. An update with nothing changed passes.
    if (row.keyUnknown && !row.changed.isEmpty())
        throw Error(ErrorNumber::Database,
                    QStringLiteral("The new row of %1 has a key the database assigned; read it again before changing it.")
                        .arg(m_table));
    m_lastWritten.clear();
    // For a new row every assigned column counts; for a read row, only columns whose value differs
    // from the original. updateRow still writes every column in `changed`.
    for (const QString& column : row.changed)
        if (row.isNew || row.values.value(column) != row.original.value(column)) m_lastWritten << column;
    if (row.isNew)
        insertRow(row);
    else if (!row.changed.isEmpty())
        updateRow(row);
    // The next update then compares against what was just written.
    row.original = row.values;
    row.changed.clear();
    row.isNew = false;
}

void RecordSet::insertRow(Row& row) {
    QStringList placeholders;
    // Placeholders are numbered (:v0, :v1, …) rather than named after columns.
    for (int i = 0; i < row.changed.size(); ++i) placeholders << QStringLiteral(":v%1").arg(i);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_table, row.changed.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    Statement statement(m_connection, sql);
    for (int i = 0; i < row.changed.size(); ++i) statement.bind(placeholders.at(i), row.values.value(row.changed.at(i)));
    statement.exec();
    // A key column the caller never set is left for the server to assign, so the row's key is not
    // known.
    for (const QString& key : m_keyColumns)
        if (!row.changed.contains(key.toLower())) row.keyUnknown = true;
}

namespace {
[[noreturn]] void throwRowChanged(const QString& table) {
    throw Error(ErrorNumber::RowChanged,
                QStringLiteral("The row of %1 was changed by another user since it was read; nothing was overwritten.")
                    .arg(table));
}
} // namespace

void RecordSet::updateRow(Row& row) {
    const SqlDialect& dialect = m_connection.dialect();
    QStringList assignments;
    QStringList conditions;
    QVector<QPair<QString, QVariant>> values;
    QVector<QPair<QString, QVariant>> originals;

    for (int i = 0; i < row.changed.size(); ++i) {
        const QString& column = row.changed.at(i);
        const QString placeholder = QStringLiteral(":v%1").arg(i);
        assignments << column + QStringLiteral(" = ") + placeholder;
        values.push_back({placeholder, row.values.value(column)});
    }
    // The key, then the original values of the changed columns: the compare-and-set.
    QStringList guarded;
    // Key columns are lower-cased to match the row's hashes; a changed key column is guarded once.
    for (const QString& key : m_keyColumns) guarded << key.toLower();
    for (const QString& column : row.changed)
        if (!guarded.contains(column)) guarded << column;
    for (int i = 0; i < guarded.size(); ++i) {
        const QString& column = guarded.at(i);
        const QString placeholder = QStringLiteral(":o%1").arg(i);
        const QVariant original = row.original.value(column);
        conditions << dialect.equalsOriginal(column, placeholder, original);
        // A NULL original binds no value under its placeholder.
        if (!original.isNull()) originals.push_back({placeholder, original});
    }

    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_table, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
    Statement statement(m_connection, sql);
    // The :v and :o names never collide, so both lists bind into one statement.
    for (const auto& [placeholder, value] : values + originals) statement.bind(placeholder, value);
    statement.exec();
    if (statement.rowsAffected() > 0) return;

    // Nothing matched. A stored text that holds characters no database gives back unchanged
    // (written before they were left out, or by another of the hospital's programs) never equals
    // the value read from it: read the row again under the write lock and compare like with like.
    std::optional<Transaction> own;
    // Opens a transaction only when none is running, so the reread lock and the update fall in the
    // same transaction.
    if (!m_connection.inTransaction()) own.emplace(m_connection);
    if (!unchangedSinceRead(row, guarded)) throwRowChanged(m_table);
    updateByKey(row, assignments, values);
    if (own) own->commit();
}

// Example: keys ["Id", "Ward"] give "Id = :k0 AND Ward = :k1".
QString RecordSet::keyConditions() const {
    QStringList conditions;
    for (int i = 0; i < m_keyColumns.size(); ++i) conditions << m_keyColumns.at(i) + QStringLiteral(" = :k%1").arg(i);
    return conditions.join(QStringLiteral(" AND "));
}

// Uses the original key values, so a row whose key column was changed is still found where it is
// stored.
void RecordSet::bindKey(Statement& statement, const Row& row) const {
    for (int i = 0; i < m_keyColumns.size(); ++i)
        statement.bind(QStringLiteral(":k%1").arg(i), row.original.value(m_keyColumns.at(i).toLower()));
}

bool RecordSet::unchangedSinceRead(const Row& row, const QStringList& columns) const {
    Statement read(m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
                                     .arg(columns.join(QStringLiteral(", ")), m_table, keyConditions(),
                                          m_connection.dialect().lockRows()));
    bindKey(read, row);
    // No matching row, or more than one (checked at the end), counts as changed.
    if (!read.exec().next()) return false;
    for (int i = 0; i < columns.size(); ++i)
        if (!SameStoredValue(row.original.value(columns.at(i)), read.value(i))) return false;
    return !read.next();
}

void RecordSet::updateByKey(const Row& row, const QStringList& assignments,
                            const QVector<QPair<QString, QVariant>>& values) const {
    Statement update(m_connection, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                       .arg(m_table, assignments.join(QStringLiteral(", ")), keyConditions()));
    for (const auto& [placeholder, value] : values) update.bind(placeholder, value);
    bindKey(update, row);
    // Exactly one row must change; otherwise the row is reported as changed by another user.
    if (update.exec().rowsAffected() != 1) throwRowChanged(m_table);
}

} // namespace ward
