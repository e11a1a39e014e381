#include "reportengine/reportdata.h"

#include "base/error.h"
#include "db/statement.h"
#include "reportengine/reportqueries.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>

namespace ward::reportengine {

namespace {

ConnectionOpener& opener() {
    static ConnectionOpener theOpener;
    return theOpener;
}

QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("report-logon-%1").arg(++counter);
}

// A report only reads. The session is made read-only where the backend allows, so that even a
// fault in a query of the catalogue cannot change the hospital's data.
void makeReadOnly(DbConnection& connection) {
    const QString backend = connection.dialect().name();
    QString sql;
    if (backend == QLatin1String("sqlite")) sql = QStringLiteral("PRAGMA query_only = ON");
    else if (backend == QLatin1String("postgresql"))
        sql = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    if (sql.isEmpty()) return;
    connection.configureSession(sql);
}

QString logonKey(const TableLogon& logon) {
    // The password is part of the identity of a logon but never leaves this process.
    return QStringList{logon.server, logon.database, logon.userId, logon.password}.join(QChar(0x1f));
}

// The connections of the logons reports used, kept for the next report: opening one costs a
// server a new session and its password check, longer than most reports take to read.
using OpenLogons = std::vector<std::pair<QString, std::unique_ptr<DbConnection>>>;
OpenLogons& openLogons() {
    static OpenLogons connections;
    return connections;
}

// Closed while the application's database drivers are still there.
void closeOpenLogons() { openLogons().clear(); }

} // namespace

void ReportConnections::setOpener(ConnectionOpener newOpener) {
    closeOpenLogons();
    opener() = std::move(newOpener);
}

void ReportConnections::reset() {
    closeOpenLogons();
    opener() = nullptr;
}

TableRows::TableRows(QStringList columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

int TableRows::indexOf(const QString& column) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TableRows::value(int row, const QString& column) const {
    const int index = indexOf(column);
    if (index < 0 || row < 0 || row >= m_rows.size()) return {};
    return m_rows[row][index];
}

ReportData::ReportData(const Report& report) {
    load(report);
    for (const auto& subreport : report.subreports()) load(*subreport);
    // The connections stay open for the next report; on SQLite the pages they read need not.
    for (auto& [key, connection] : openLogons())
        if (connection->dialect().name() == QLatin1String("sqlite")) connection->execute(QStringLiteral("PRAGMA shrink_memory"));
}

ReportData::~ReportData() = default;

const TableRows& ReportData::rows(const Report& report, const QString& table) const {
    static const TableRows none;
    const auto tables = m_tables.constFind(&report);
    if (tables == m_tables.constEnd()) return none;
    const auto rows = tables->constFind(table.toLower());
    return rows == tables->constEnd() ? none : *rows;
}

void ReportData::load(const Report& report) {
    auto& tables = m_tables[&report];
    for (const Table& table : report.Tables()) {
        const auto query = ReportQueries::find(table.queryName());
        if (!query)
            throw Error(ErrorNumber::BadFileFormat,
                        QStringLiteral("The query \"%1\" of the table \"%2\" is not known.").arg(table.queryName(), table.name()));
        DbConnection& connection = connectionFor(table, report);
        Statement statement(connection, query->sql(connection.dialect()));
        for (const QString& parameter : query->parameters)
            statement.bind(QLatin1Char(':') + parameter, report.parameterValue(parameter));
        statement.exec();

        tables.insert(table.name().toLower(), TableRows(statement.columns(), statement.takeRows()));
    }
}

DbConnection& ReportData::connectionFor(const Table& table, const Report& report) {
    if (!table.isLoggedOn())
        throw Error(ErrorNumber::ConnectionFailed,
                    QStringLiteral("The table \"%1\" of the report \"%2\" is not logged on to a database.")
                        .arg(table.name(), QDir::toNativeSeparators(report.fileName())));
    const QString key = logonKey(table.logon());
    for (auto& [existing, connection] : openLogons())
        if (existing == key) return *connection;
    if (!opener())
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The report engine has no way to reach a database."));
    std::unique_ptr<DbConnection> connection = opener()(table.logon(), nextConnectionName());
    if (!connection || !connection->isOpen())
        throw Error(ErrorNumber::ConnectionFailed,
                    QStringLiteral("The logon of the table \"%1\" to the database \"%2\" on \"%3\" was refused.")
                        .arg(table.name(), table.logon().database, table.logon().server));
    makeReadOnly(*connection);
    qRemovePostRoutine(closeOpenLogons); // registered once however often the logons were closed
    qAddPostRoutine(closeOpenLogons);
    openLogons().emplace_back(key, std::move(connection));
    return *openLogons().back().second;
}

} // namespace ward::reportengine
