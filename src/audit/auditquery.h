#pragma once

#include "audit/auditrow.h"

#include <QDate>
#include <QList>
#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::audit {

// Which rows to list; empty parts select everything.
struct Filter {
    QString admission;
    QString employeeCode;
    QDate since; // first local day listed
    QDate until; // last local day listed
};

// The rows that match, oldest first. Throws ward::Error.
QList<Row> ReadRows(const DbConnection& connection, const Filter& filter);

// A stored UTC time as the workstation's local time, yyyy-MM-dd HH:mm:ss.
QString LocalTimeText(const QString& eventTimeUtc);

// One line per row, in columns, for people.
QString FormatReadable(const QList<Row>& rows);
// RFC 4180 CSV with a header line.
QString FormatCsv(const QList<Row>& rows);

} // namespace ward::audit
