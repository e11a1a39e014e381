/*
 * Turns each audit row into one line for syslog(3), or for a sink set by tests. Whether the line
 * is written depends on the configured setting, or on the backend when none is configured. The
 * setting and the sink are file-wide statics, so configure and setSink affect every later record.
 */
#include "audit/systemlog.h"

#include <syslog.h>

namespace ward::audit {

namespace {
std::optional<bool> configured;
SystemLog::Sink sink;

// Only printable characters, quoted when they hold a blank, so a crafted admission number cannot
// forge a second field or line in the log.
QString field(const QString& value) {
    QString printable;
    for (const QChar c : value)
        if (c.isPrint() && c != u'"') printable += c;
    // An empty or fully stripped value becomes "-", so no field goes missing; A 12 followed by a
    // newline becomes "A 12", quoted.
    if (printable.isEmpty()) return QStringLiteral("-");
    return printable.contains(u' ') ? u'"' + printable + u'"' : printable;
}

// The "%s" format keeps a percent sign in the line from being read as a directive.
void toSyslog(const QString& line) { ::syslog(LOG_AUTHPRIV | LOG_INFO, "%s", line.toUtf8().constData()); }
} // namespace

void SystemLog::configure(std::optional<bool> enabled) { configured = enabled; }

bool SystemLog::enabled(bool serverBackend) { return configured.value_or(serverBackend); }

QString SystemLog::Line(const Row& row) {
    // A nonzero journal key selects the form with the time in place of the number and hash.
    if (row.journalKey != 0)
        return QStringLiteral("ward-audit journal=%1 time=%2 action=%3 admission=%4 employee=%5")
            .arg(row.journalKey)
            .arg(field(row.eventTime), field(row.action), field(row.admission), field(row.employeeCode));
    return QStringLiteral("ward-audit seq=%1 action=%2 admission=%3 employee=%4 hash=%5")
        .arg(row.seq)
        .arg(field(row.action), field(row.admission), field(row.employeeCode), row.rowHash);
}

void SystemLog::record(const Row& row, bool serverBackend) {
    if (!enabled(serverBackend)) return;
    const QString line = Line(row);
    if (sink) sink(line);
    else toSyslog(line);
}

void SystemLog::setSink(Sink newSink) { sink = std::move(newSink); }

} // namespace ward::audit
