#include "db/qtsqllink.h"

#include "base/error.h"
#include "db/cancellation.h"
#include "db/connection.h"
#include "db/placeholders.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <mutex>
#include <sqlite3.h>

namespace ward {

QString DatabaseErrorText(const QSqlError& error) {
    const QString text = (error.databaseText().isEmpty() ? error.text() : error.databaseText()).trimmed();
    return text.isEmpty() ? QStringLiteral("The database reported an unknown error.") : text;
}

void ThrowDatabaseError(const QSqlError& error, const QString& context) {
    const QString description = DatabaseErrorText(error);
    throw Error(ErrorNumber::Database, context.isEmpty() ? description : context + QStringLiteral(": ") + description);
}

namespace {

// Reads the whole result and lets the statement go: on SQLite an unfinished read holds its lock
// and would keep other workstations from saving.
QueryResult readAll(QSqlQuery& query) {
    QueryResult result;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) result.columns << record.fieldName(i);
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(result.columns.size());
        for (int i = 0; i < result.columns.size(); ++i) row << query.value(i);
        result.rows << std::move(row);
    }
    // A read that failed part-way (an interrupt, a lock) ends like the last row; it is no result.
    if (query.lastError().type() != QSqlError::NoError) {
        const QSqlError error = query.lastError();
        query.finish();
        ThrowDatabaseError(error);
    }
    result.rowsAffected = query.numRowsAffected();
    query.finish();
    return result;
}

// Whether the last row read holds a value of the size of a stored picture.
bool lastRowIsLarge(const QueryResult& result) {
    constexpr qsizetype kLargeValueBytes = 64 * 1024;
    if (result.rows.isEmpty()) return false;
    for (const QVariant& value : result.rows.constLast()) {
        if (value.typeId() == QMetaType::QByteArray && value.toByteArray().size() > kLargeValueBytes) return true;
        if (value.typeId() == QMetaType::QString && value.toString().size() * 2 > kLargeValueBytes) return true;
    }
    return false;
}

} // namespace

// sqlite3_interrupt may be called from any thread while the connection is open; the link lets go
// of the handle before it closes the connection.
class QtSqlLink::SqliteInterrupt : public StatementCanceller {
public:
    explicit SqliteInterrupt(sqlite3* handle) : m_handle(handle) {}
    void cancelRunning() override {
        const std::lock_guard lock(m_mutex);
        if (m_handle) sqlite3_interrupt(m_handle);
    }
    void forget() {
        const std::lock_guard lock(m_mutex);
        m_handle = nullptr;
    }

private:
    std::mutex m_mutex;
    sqlite3* m_handle;
};

QtSqlLink::QtSqlLink(const QString& driver, QString connectionName) : m_name(std::move(connectionName)) {
    QSqlDatabase::addDatabase(driver, m_name);
}

QtSqlLink::~QtSqlLink() {
    if (m_canceller) m_canceller->forget();
    m_prepared.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase QtSqlLink::database() const { return QSqlDatabase::database(m_name, false); }

struct QtSqlLink::Prepared {
    explicit Prepared(const QString& sql) : placeholders(sql) {}
    PlaceholderSql placeholders;
    QSqlQuery query;
};

QtSqlLink::Prepared& QtSqlLink::prepared(const QString& sql) {
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end()) return **it;
    auto statement = std::make_shared<Prepared>(sql);
    statement->query = QSqlQuery(database());
    statement->query.setForwardOnly(true);
    // Positional markers, one per use, so a statement kept for reuse never keeps an old value.
    if (!statement->query.prepare(statement->placeholders.render([](int) { return QStringLiteral("?"); })))
        ThrowDatabaseError(statement->query.lastError());
    return **m_prepared.insert(sql, std::move(statement));
}

QueryResult QtSqlLink::run(const QString& sql, const Bindings& bindings, Planning) {
    if (!database().isOpen()) throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The database connection is not open."));
    Prepared& statement = prepared(sql);
    const QVector<QVariant> values = BoundValues(statement.placeholders, bindings);
    const QVector<int>& uses = statement.placeholders.uses();
    for (qsizetype i = 0; i < uses.size(); ++i) statement.query.bindValue(static_cast<int>(i), values.at(uses.at(i)));
    if (!statement.query.exec()) {
        const QSqlError error = statement.query.lastError();
        statement.query.finish();
        ThrowDatabaseError(error);
    }
    QueryResult result = readAll(statement.query);
    // The driver keeps the last row read until the statement runs again. A statement that read a
    // picture is not kept for reuse, so that the picture does not stay in memory for the session.
    if (lastRowIsLarge(result)) m_prepared.remove(sql);
    return result;
}

QueryResult QtSqlLink::execute(const QString& sql) {
    if (!database().isOpen()) throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The database connection is not open."));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(sql)) ThrowDatabaseError(query.lastError());
    return readAll(query);
}

std::shared_ptr<StatementCanceller> QtSqlLink::canceller() {
    if (m_canceller) return m_canceller;
    sqlite3* sqlite = SqliteHandleOf(database());
    if (!sqlite) return nullptr;
    m_canceller = std::make_shared<SqliteInterrupt>(sqlite);
    return m_canceller;
}

sqlite3* SqliteHandleOf(const QSqlDatabase& db) {
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QSqlDatabase QtSqlDatabase(const DbConnection& connection) {
    const auto* link = dynamic_cast<const QtSqlLink*>(&connection.link());
    if (!link) throw Error(ErrorNumber::Internal, QStringLiteral("The connection does not run on a Qt SQL driver."));
    return link->database();
}

} // namespace ward
