#pragma once

#include <QDateTime>
#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// How quickly a sign-in may be guessed: after a few failures each further try of the same employee
// code must wait longer, and after more the code is locked for a while.
struct SignInLimits {
    int freeFailures = 3;          // failures before the first wait
    int firstWaitSeconds = 1;      // doubled with every further failure
    int longestWaitSeconds = 60;
    int lockAfterFailures = 10;
    int lockMinutes = 15;
    int unknownCodesKept = 1000;   // failure rows of codes that belong to no account
};

// Signs in against the accounts and keeps the count of failed tries per employee code in the
// database (SignInFailures), so that it holds on every workstation and across restarts.
// Every try costs one password-hash check, whether the code exists, waits or is locked, so the
// answer's timing tells nothing. Every try leaves an audit row.
class SignInGuard {
public:
    enum class Outcome { SignedIn, Refused, Waiting, Locked };
    struct Answer {
        Outcome outcome = Outcome::Refused;
        QDateTime retryAt;    // UTC; when a waiting or locked code may try again
        QString employeeCode; // the account's code, as stored, once signed in
    };

    explicit SignInGuard(DbConnection& connection, SignInLimits limits = {});

    // The one way in for every password check of an employee (the sign-in window and any later
    // re-entry of the password): the code is taken in its canonical form before anything else sees
    // it, so every way of typing one code counts against that code.
    Answer attempt(const QString& employeeCode, const QString& password);

    // Forgets the failures of the code, ending a wait or lock. False when there were none.
    bool unlock(const QString& employeeCode);

    // The text the sign-in window shows for a waiting or locked code.
    static QString Explanation(const Answer& answer);

private:
    DbConnection& m_connection;
    SignInLimits m_limits;
};

} // namespace ward::hospital
