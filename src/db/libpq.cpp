/*
 * Loads PostgreSQL's client library at run time and fills a LibPq table with its function pointers
 * on the first call to libpq(). load() opens the library by major version through QLibrary, and
 * resolve() looks up each function by name and stores it in the matching member. If the library is
 * missing, or any one of its functions is, Error(ConnectionFailed) is thrown with the package to
 * install. The table lives in a function-local static, so later calls return the same pointers
 * without loading again.
 */
#include "db/libpq.h"

#include "base/error.h"

#include <QLibrary>

namespace ward {

namespace {

template <class Function>
void resolve(QLibrary& library, const char* name, Function& function) {
    // The cast takes the member's own decltype signature, so each name must be paired with the
    // member declared for that function.
    function = reinterpret_cast<Function>(library.resolve(name));
    // A null result means the library exports no such name; throwing here means no member of a
    // returned table is ever null.
    if (!function)
        throw Error(ErrorNumber::ConnectionFailed,
                    QStringLiteral("The PostgreSQL client library %1 lacks %2; install the package libpq5.")
                        .arg(library.fileName(), QLatin1String(name)));
}

LibPq load() {
    // The library of the major version the program was built against, from the system's folders.
    QLibrary library(QStringLiteral("pq"), 5);
    if (!library.load())
        throw Error(ErrorNumber::ConnectionFailed,
                    QStringLiteral("The PostgreSQL client library cannot be loaded (%1); install the package libpq5.")
                        .arg(library.errorString()));
    // Value-initialized, so each pointer starts null until resolve() sets it.
    LibPq functions{};
    resolve(library, "PQconnectdbParams", functions.connectdbParams);
    resolve(library, "PQstatus", functions.status);
    resolve(library, "PQerrorMessage", functions.errorMessage);
    resolve(library, "PQsetNoticeProcessor", functions.setNoticeProcessor);
    resolve(library, "PQfinish", functions.finish);
    resolve(library, "PQsocket", functions.socket);
    resolve(library, "PQconsumeInput", functions.consumeInput);
    resolve(library, "PQprepare", functions.prepare);
    resolve(library, "PQdescribePrepared", functions.describePrepared);
    resolve(library, "PQnparams", functions.nparams);
    resolve(library, "PQparamtype", functions.paramtype);
    resolve(library, "PQexecPrepared", functions.execPrepared);
    resolve(library, "PQexecParams", functions.execParams);
    resolve(library, "PQexec", functions.exec);
    resolve(library, "PQresultStatus", functions.resultStatus);
    resolve(library, "PQresultErrorField", functions.resultErrorField);
    resolve(library, "PQclear", functions.clear);
    resolve(library, "PQnfields", functions.nfields);
    resolve(library, "PQntuples", functions.ntuples);
    resolve(library, "PQfname", functions.fname);
    resolve(library, "PQftype", functions.ftype);
    resolve(library, "PQgetisnull", functions.getisnull);
    resolve(library, "PQgetvalue", functions.getvalue);
    resolve(library, "PQgetlength", functions.getlength);
    resolve(library, "PQcmdTuples", functions.cmdTuples);
    resolve(library, "PQcmdStatus", functions.cmdStatus);
    resolve(library, "PQtransactionStatus", functions.transactionStatus);
    resolve(library, "PQgetCancel", functions.getCancel);
    resolve(library, "PQfreeCancel", functions.freeCancel);
    resolve(library, "PQcancel", functions.cancel);
    return functions; // the library stays loaded: QLibrary does not unload on destruction
}

} // namespace

const LibPq& libpq() {
    // If load() throws, the static stays unset and the next call tries again; concurrent first
    // calls wait for a single initialization.
    static const LibPq functions = load();
    return functions;
}

} // namespace ward
