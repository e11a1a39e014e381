#pragma once

#include "db/connection.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ward {

class Statement;

// Rows of one table read for writing: read, then AddNew or assign, then Update.
// Updates are optimistic: the statement is keyed by the row's key columns plus the original values
// of the columns that changed, so a row that another workstation changed since it was read is
// never overwritten; Update then throws ward::Error (ErrorNumber::RowChanged). Texts compare as
// they are stored (see StorableText), so a stored text holding characters a read never gives back
// does not count as changed.
class RecordSet {
public:
    RecordSet(const DbConnection& connection, QString table, QStringList keyColumns);

    // Reads the rows of `select` (which must select every key column); bindings by placeholder.
    void open(const QString& select, const QVariantHash& bindings = {});

    bool eof() const; // no current row (an empty result, or moved past the last row)
    bool isEmpty() const { return m_rows.isEmpty(); }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    void moveFirst() { m_current = 0; }
    void moveNext() { ++m_current; }

    QVariant value(const QString& column) const;
    QString text(const QString& column) const; // NULL reads as the empty text
    void setValue(const QString& column, const QVariant& value);

    // Appends a new, empty row and makes it current; Update inserts it.
    void addNew();

    // Writes the current row: an insert for a new row, an update of the changed columns otherwise.
    void update();

    // The columns, in lower case, that the last update() gave a new value (every column of an
    // inserted row): what the audit trail says was changed.
    const QStringList& lastWrittenColumns() const { return m_lastWritten; }

private:
    struct Row {
        QHash<QString, QVariant> original; // by lower-case column name
        QHash<QString, QVariant> values;
        QStringList changed;               // in assignment order, lower-case
        bool isNew = false;
        bool keyUnknown = false;           // inserted with a key the server assigned
    };
    Row& current();
    const Row& current() const;
    void insertRow(Row& row);
    void updateRow(Row& row);
    bool unchangedSinceRead(const Row& row, const QStringList& columns) const;
    void updateByKey(const Row& row, const QStringList& assignments,
                     const QVector<QPair<QString, QVariant>>& values) const;
    QString keyConditions() const; // the key columns bound as :k0, :k1, ...
    void bindKey(Statement& statement, const Row& row) const;

    const DbConnection& m_connection;
    QString m_table;
    QStringList m_keyColumns;
    QStringList m_columns; // as the select named them
    QVector<Row> m_rows;
    QStringList m_lastWritten;
    int m_current = 0;
};

} // namespace ward
