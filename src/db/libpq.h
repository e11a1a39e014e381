#pragma once

#include <libpq-fe.h>

namespace ward {

// The functions of PostgreSQL's client library this program calls. The library is loaded when
// the first PostgreSQL session opens, so that a workstation on SQLite never loads it nor the TLS,
// Kerberos and LDAP libraries it brings (several milliseconds of every start).
struct LibPq {
    decltype(&::PQconnectdbParams) connectdbParams;
    decltype(&::PQstatus) status;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
    decltype(&::PQfinish) finish;
    decltype(&::PQsocket) socket;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQprepare) prepare;
    decltype(&::PQdescribePrepared) describePrepared;
    decltype(&::PQnparams) nparams;
    decltype(&::PQparamtype) paramtype;
    decltype(&::PQexecPrepared) execPrepared;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQexec) exec;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQclear) clear;
    decltype(&::PQnfields) nfields;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQfname) fname;
    decltype(&::PQftype) ftype;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQcmdTuples) cmdTuples;
    decltype(&::PQcmdStatus) cmdStatus;
    decltype(&::PQtransactionStatus) transactionStatus;
    decltype(&::PQgetCancel) getCancel;
    decltype(&::PQfreeCancel) freeCancel;
    decltype(&::PQcancel) cancel;
};

// The library's functions, loaded on the first call. Throws ward::Error (ConnectionFailed) when
// the library is not installed.
const LibPq& libpq();

} // namespace ward
