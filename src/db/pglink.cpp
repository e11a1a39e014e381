#include "db/pglink.h"

#include "base/error.h"
#include "db/cancellation.h"
#include "db/libpq.h"
#include "db/pgvalues.h"
#include "db/placeholders.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace ward {

namespace {

// Server notices and warnings go to the program's warning output, not to a bare stderr.
void forwardNotice(void*, const char* message) { qWarning("Hospital database: %s", message); }

// Owns one result of libpq.
struct Result {
    explicit Result(PGresult* result) : get(result) {}
    ~Result() { libpq().clear(get); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get;
};

bool succeeded(const PGresult* result) {
    const ExecStatusType status = libpq().resultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

// Connection exceptions (class 08) and the server ending the session (57P01 to 57P03).
bool endsSession(const PGresult* result) {
    const char* state = result ? libpq().resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return false;
    const QByteArray code(state);
    return code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03";
}

QString serverText(const char* text) {
    const QString described = QString::fromUtf8(text).trimmed();
    return described.isEmpty() ? QStringLiteral("The database reported an unknown error.") : described;
}

// The usual reasons an encrypted connection is refused, in words IT and the ward can act on; the
// library's own text follows for IT. Other reasons are the library's text alone.
QString plainConnectionFailure(const QString& reported) {
    struct Known {
        const char* marker;
        const char* words;
    };
    static const Known known[] = {
        {"certificate verify failed",
         "The database server's certificate is not signed by the certificate authority named in the settings "
         "(sslrootcert), so it may not be the hospital's server; the connection was refused."},
        {"does not match host name",
         "The database server's certificate is made out to another name than the host in the settings, so it may "
         "not be the hospital's server; the connection was refused. Name the server as its certificate does."},
        {"server does not support SSL",
         "The database server offers no encrypted connection and the settings require one (sslmode); the connection "
         "was refused."},
        {"root certificate file",
         "The certificate authority file to check the database server with cannot be found; name the hospital's "
         "certificate authority in the settings (sslrootcert)."},
    };
    for (const Known& reason : known)
        if (reported.contains(QLatin1String(reason.marker)))
            return QString::fromUtf8(reason.words) + QStringLiteral(" The database library said: ") + reported;
    return reported;
}

QueryResult readAll(const PGresult* result, bool binary) {
    QueryResult read;
    const int columns = libpq().nfields(result);
    const int rows = libpq().ntuples(result);
    QVector<Oid> types(columns);
    for (int column = 0; column < columns; ++column) {
        read.columns << QString::fromUtf8(libpq().fname(result, column));
        types[column] = libpq().ftype(result, column);
    }
    read.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVector<QVariant> values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            if (libpq().getisnull(result, row, column)) {
                values << QVariant();
                continue;
            }
            const char* data = libpq().getvalue(result, row, column);
            const int length = libpq().getlength(result, row, column);
            const Oid type = types.at(column);
            values << (binary ? pg::DecodeBinary(data, length, type) : pg::DecodeText(data, length, type));
        }
        read.rows << std::move(values);
    }
    const char* affected = libpq().cmdTuples(const_cast<PGresult*>(result));
    read.rowsAffected = affected && *affected ? QByteArray(affected).toInt() : -1;
    return read;
}

} // namespace

// A cancel request travels over a connection of its own to the server, which may take as long as
// reaching the server takes: it is sent from a thread of its own, so that the thread asking never
// waits. The server drops a request that finds its session idle, but one still on its way could
// stop the session's next statement: the link sends none until the requests sent have arrived.
class PgLink::CancelRequests : public StatementCanceller, public std::enable_shared_from_this<CancelRequests> {
public:
    void cancelRunning() override {
        std::shared_ptr<PGcancel> target;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_target) return;
            target = m_target;
            ++m_travelling;
        }
        std::thread([requests = shared_from_this(), target] {
            char reason[256];
            libpq().cancel(target.get(), reason, sizeof reason);
            requests->arrived();
        }).detach();
    }

    // The session the requests are for; none while the link is closed.
    void aimAt(PGconn* connection) {
        PGcancel* made = connection ? libpq().getCancel(connection) : nullptr;
        const std::lock_guard lock(m_mutex);
        m_target = made ? std::shared_ptr<PGcancel>(made, libpq().freeCancel) : nullptr;
    }

    // A server that cannot be reached lets the statement fail on its own instead.
    void waitUntilArrived() {
        std::unique_lock lock(m_mutex);
        if (m_travelling > 0) m_arrived.wait_for(lock, std::chrono::seconds(10), [this] { return m_travelling == 0; });
    }

private:
    void arrived() {
        {
            const std::lock_guard lock(m_mutex);
            --m_travelling;
        }
        m_arrived.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::shared_ptr<PGcancel> m_target;
    int m_travelling = 0;
};

struct PgLink::Prepared {
    explicit Prepared(const QString& sql) : placeholders(sql) {}
    PlaceholderSql placeholders;
    QByteArray name;
    QByteArray text; // with the server's placeholders, for a run planned for its values
    std::vector<Oid> parameterTypes;
    bool binaryResults = true;
};

PgLink::PgLink(Parameters parameters)
    : m_parameters(std::move(parameters)), m_cancelRequests(std::make_shared<CancelRequests>()) {}

PgLink::~PgLink() {
    close();
    for (auto& [keyword, value] : m_parameters) value.fill('\0');
}

void PgLink::open() {
    close();
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : m_parameters) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = libpq().connectdbParams(keywords.data(), values.data(), 0);
    if (libpq().status(m_connection) != CONNECTION_OK) {
        const QString reason = plainConnectionFailure(serverText(libpq().errorMessage(m_connection)));
        close();
        throw Error(ErrorNumber::ConnectionFailed, reason);
    }
    libpq().setNoticeProcessor(m_connection, &forwardNotice, nullptr);
    m_cancelRequests->aimAt(m_connection);
}

void PgLink::close() {
    m_cancelRequests->aimAt(nullptr);
    m_prepared.clear();
    if (m_connection) libpq().finish(m_connection);
    m_connection = nullptr;
}

// A session the server ended while it sat idle (a restart, an administrator, an idle time-out)
// has left the server's farewell and the end of the stream on the socket. Reading them now marks
// the session broken before a statement is sent on it, so it is opened again without the
// statement ever failing. Anything else waiting there (a notice) is kept for the next result.
bool PgLink::isBroken() const {
    if (!m_connection || libpq().status(m_connection) != CONNECTION_OK) return true;
    pollfd waiting{libpq().socket(m_connection), POLLIN, 0};
    for (int read = 0; read < 4 && ::poll(&waiting, 1, 0) > 0; ++read) {
        if (!libpq().consumeInput(m_connection) || libpq().status(m_connection) != CONNECTION_OK) break;
    }
    return libpq().status(m_connection) != CONNECTION_OK;
}

void PgLink::reopen() {
    try {
        open();
    } catch (const Error& error) {
        throw Error(ErrorNumber::ConnectionLost,
                    QStringLiteral("The connection to the hospital database was lost and cannot be opened again yet "
                                   "(%1). Your entries are kept; try again when the database can be reached.")
                        .arg(error.description()));
    }
}

void PgLink::fail(const PGresult* result) {
    if (isBroken() || endsSession(result)) {
        // A session the server ended is of no further use, even where libpq still counts it open.
        close();
        throw LostConnectionError();
    }
    const char* primary = result ? libpq().resultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* detail = result ? libpq().resultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
    QString description = serverText(primary ? primary : libpq().errorMessage(m_connection));
    // In the server's own form, so the log for IT can leave out the row it quotes.
    if (detail) description += QStringLiteral("\nDETAIL:  ") + QString::fromUtf8(detail).trimmed();
    throw Error(ErrorNumber::Database, description);
}

PgLink::Prepared& PgLink::prepared(const QString& sql) {
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end()) return **it;
    auto statement = std::make_shared<Prepared>(sql);
    statement->name = "ward_" + QByteArray::number(++m_nextStatement);
    statement->text = statement->placeholders.render([](int name) { return u'$' + QString::number(name + 1); }).toUtf8();
    const int parameters = static_cast<int>(statement->placeholders.names().size());
    {
        Result made(libpq().prepare(m_connection, statement->name.constData(), statement->text.constData(), parameters, nullptr));
        if (!succeeded(made.get)) fail(made.get);
    }
    // The server's own reading of the statement: which type each value is for, and whether every
    // column of the result can come back in binary form.
    Result described(libpq().describePrepared(m_connection, statement->name.constData()));
    if (!succeeded(described.get)) fail(described.get);
    for (int i = 0; i < libpq().nparams(described.get); ++i) statement->parameterTypes.push_back(libpq().paramtype(described.get, i));
    for (int i = 0; i < libpq().nfields(described.get); ++i)
        statement->binaryResults = statement->binaryResults && pg::HasBinaryForm(libpq().ftype(described.get, i));
    return **m_prepared.insert(sql, std::move(statement));
}

std::shared_ptr<StatementCanceller> PgLink::canceller() { return m_cancelRequests; }

QueryResult PgLink::run(const QString& sql, const Bindings& bindings, Planning planning) {
    m_cancelRequests->waitUntilArrived();
    if (isBroken()) throw LostConnectionError();
    Prepared& statement = prepared(sql);
    const QVector<QVariant> values = BoundValues(statement.placeholders, bindings);
    std::vector<pg::Parameter> parameters;
    parameters.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        parameters.push_back(pg::EncodeParameter(values.at(i), statement.parameterTypes.at(i)));
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const pg::Parameter& parameter : parameters) {
        data.push_back(parameter.null ? nullptr : parameter.bytes.constData());
        lengths.push_back(static_cast<int>(parameter.bytes.size()));
        formats.push_back(parameter.binary ? 1 : 0);
    }
    const int count = static_cast<int>(parameters.size());
    const int resultFormat = statement.binaryResults ? 1 : 0;
    // The server plans the unnamed statement for the values it comes with, every time; the types
    // are the prepared statement's, so both forms read their values alike.
    Result result(planning == Planning::ForEachRun
                      ? libpq().execParams(m_connection, statement.text.constData(), count, statement.parameterTypes.data(),
                                           data.data(), lengths.data(), formats.data(), resultFormat)
                      : libpq().execPrepared(m_connection, statement.name.constData(), count, data.data(), lengths.data(),
                                             formats.data(), resultFormat));
    if (!succeeded(result.get)) fail(result.get);
    return readAll(result.get, statement.binaryResults);
}

// A transaction in which a statement failed is undone by COMMIT, which then says ROLLBACK.
void PgLink::commit() {
    if (isBroken()) throw LostConnectionError();
    Result result(libpq().exec(m_connection, "COMMIT"));
    if (!succeeded(result.get)) fail(result.get);
    if (qstrcmp(libpq().cmdStatus(result.get), "ROLLBACK") == 0)
        throw Error(ErrorNumber::Database, QStringLiteral("Nothing of the transaction was saved: a statement in it failed, "
                                                          "and the database undid it whole."));
}

void PgLink::rollback() {
    if (libpq().transactionStatus(m_connection) == PQTRANS_IDLE) return;
    execute(QStringLiteral("ROLLBACK"));
}

QueryResult PgLink::execute(const QString& sql) {
    m_cancelRequests->waitUntilArrived();
    if (isBroken()) throw LostConnectionError();
    Result result(libpq().exec(m_connection, sql.toUtf8().constData()));
    if (!succeeded(result.get)) fail(result.get);
    return readAll(result.get, false);
}

} // namespace ward
