#pragma once

#include <QDateTime>
#include <QString>

namespace ward {
class DbConnection;
}

namespace ward::hospital {

// The failed sign-ins per employee code (Build_File.tbSignInFailure): one row per hash of the
// canonical code, never the code itself, since a password typed into the code box by mistake must
// not be stored in the clear. Whatever is typed, the table stays small: rows whose last failure is
// a day old (and whose lock has run out) go, and of the codes that belong to no account only the
// most recent `unknownCodesKept` are kept. Runs inside the caller's transaction.
class SignInFailures {
public:
    struct Record {
        int count = 0;
        QDateTime last;        // UTC
        QDateTime lockedUntil; // UTC; invalid when not locked
    };

    SignInFailures(const DbConnection& connection, int unknownCodesKept);

    // The key a canonical employee code is kept under.
    static QString KeyOf(const QString& canonicalCode);
    // Times as they are stored: UTC text of one width (2026-12-13T03:55:12.345Z), so that comparing
    // the texts compares the times; the empty text for no time.
    static QString UtcText(const QDateTime& when);

    // The server's clock, which every workstation's failures are counted by.
    QDateTime serverNow() const;

    // The failures of the key; count 0 when there are none.
    Record read(const QString& key) const;
    // Stores the failures of the key, then trims the table (three statements, whatever its size).
    void store(const QString& key, const Record& record, bool forAccount, const QDateTime& now);
    // False when the key had no failures.
    bool forget(const QString& key);

private:
    void trim(const QDateTime& now);

    const DbConnection& m_connection;
    int m_unknownCodesKept;
};

} // namespace ward::hospital
