#pragma once

#include "db/dblink.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <memory>

struct pg_conn;
struct pg_result;

namespace ward {

// A PostgreSQL server reached through libpq. Values travel apart from the statement text (text
// in the server's own input form, bytea as raw bytes); each statement text is prepared once per
// session and reused; results come back in binary form wherever every column's type allows.
class PgLink : public DbLink {
public:
    // libpq connection keywords and values (host, port, dbname, user, password, ...). They stay
    // in this object's memory only, to open the session again after it broke.
    using Parameters = QList<QPair<QByteArray, QByteArray>>;
    explicit PgLink(Parameters parameters);
    ~PgLink() override;

    // Opens the session; throws ErrorNumber::ConnectionFailed with the server's reason.
    void open();

    QueryResult run(const QString& sql, const Bindings& bindings, Planning planning) override;
    QueryResult execute(const QString& sql) override;
    void commit() override;
    void rollback() override;
    bool isBroken() const override;
    void reopen() override;
    std::shared_ptr<StatementCanceller> canceller() override;

private:
    struct Prepared;
    class CancelRequests;
    Prepared& prepared(const QString& sql);
    void close();
    [[noreturn]] void fail(const pg_result* result);

    Parameters m_parameters;
    pg_conn* m_connection = nullptr;
    QHash<QString, std::shared_ptr<Prepared>> m_prepared;
    int m_nextStatement = 0;
    std::shared_ptr<CancelRequests> m_cancelRequests;
};

} // namespace ward
