#pragma once

#include <QString>

namespace ward {
class DbConnection;
} // namespace ward

namespace ward::admission {

// Each save carries a token of its own, written into the audit row the save appends in its own
// transaction. When the connection breaks while the save's COMMIT is on its way, only the server
// knows whether the save landed; the token is how the program asks it before anything is sent again.
QString NewSaveToken();

// The words naming the token in the save's audit row.
QString SaveTokenDetail(const QString& token);

// Whether the save with this token was committed. It first takes the admission's lock, which the
// save held to its end, so a save the server is still finishing is waited for rather than reported
// as lost. Opens the connection again when it broke; throws ward::Error when the database cannot
// be asked.
bool SaveLanded(const DbConnection& connection, const QString& admissionNumber, const QString& token);

} // namespace ward::admission
