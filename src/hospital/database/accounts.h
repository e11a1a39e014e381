#pragma once

#include "db/connection.h"

#include <QString>

namespace ward::hospital {

// Employee accounts with Argon2id password hashes (libsodium). A password is never stored,
// logged or shown in the clear. Every code given is taken in its canonical form
// (CanonicalEmployeeCode); new accounts are stored under it.
class Accounts {
public:
    explicit Accounts(DbConnection& connection) : m_connection(connection) {}

    // Both refuse a password that PasswordProblem names, saying which rule it breaks.
    void add(const QString& employeeCode, const QString& name, const QString& department, const QString& password);
    void setPassword(const QString& employeeCode, const QString& password);
    // True when the code exists and the password matches its stored hash.
    bool verify(const QString& employeeCode, const QString& password) const;
    QString nameOf(const QString& employeeCode) const;
    // The code as the account stores it (what the "who" columns carry); empty when there is none.
    QString storedCode(const QString& employeeCode) const;

    // Why a new password may not be used, in words for the person choosing it; the empty text when
    // it may. At least 10 characters, and not the employee code.
    static QString PasswordProblem(const QString& employeeCode, const QString& password);

    // A random password of 16 letters and digits (ambiguous ones left out), for new accounts.
    static QString GeneratePassword();

private:
    DbConnection& m_connection;
};

} // namespace ward::hospital
