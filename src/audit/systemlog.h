#pragma once

#include "audit/auditrow.h"

#include <QString>
#include <functional>
#include <optional>

namespace ward::audit {

// A second copy of the trail outside the database: every appended row also goes, as one line, to
// the system log (syslog(3), which journald collects), so a row deleted from the database still
// leaves a trace elsewhere. The line holds no patient text: the action, admission number,
// employee, and what finds the row again. Written when the row is appended, inside its
// transaction: on the file database with the row's number and hash; on a database server, where
// the row is linked into the chain only after its commit, with its journal key and its time (the
// time, action, admission and employee find the linked row; a row rolled back has a line too).
class SystemLog {
public:
    // The hospital's setting ([audit] systemLog); unset means on for a database server (where
    // many workstations write one trail) and off for the file database.
    static void configure(std::optional<bool> enabled);
    static bool enabled(bool serverBackend);

    // The line for a row.
    static QString Line(const Row& row);
    // Writes the row's line when the system log is enabled for the backend.
    static void record(const Row& row, bool serverBackend);

    // Where the lines go instead of syslog(3) (tests); an empty sink restores syslog(3).
    using Sink = std::function<void(const QString& line)>;
    static void setSink(Sink sink);
};

} // namespace ward::audit
