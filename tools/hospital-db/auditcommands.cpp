#include "auditcommands.h"

#include "audit/auditquery.h"
#include "audit/auditverifier.h"
#include "toolarguments.h"

#include <cstdio>

namespace ward::hospital {

namespace {
int verify(DbConnection& connection) {
    const audit::Verification result = audit::Verify(connection);
    if (result.intact()) {
        ToolPrint(QStringLiteral("The audit trail is intact: %1 rows checked.").arg(result.rowsChecked));
        return 0;
    }
    std::fputs(qPrintable(QStringLiteral("The audit trail is broken at row %1: %2. The %3 rows before it are intact.\n")
                              .arg(result.firstBrokenSeq)
                              .arg(result.reason)
                              .arg(result.rowsChecked)),
               stdout);
    return 3;
}
} // namespace

int RunAuditCommand(QStringList arguments, DbConnection& connection) {
    if (arguments.size() == 1 && arguments.first() == u"verify") return verify(connection);
    audit::Filter filter;
    filter.admission = TakeOption(arguments, QStringLiteral("--admission"));
    filter.employeeCode = TakeOption(arguments, QStringLiteral("--user"));
    filter.since = TakeDateOption(arguments, QStringLiteral("--since"));
    filter.until = TakeDateOption(arguments, QStringLiteral("--until"));
    const bool csv = TakeFlag(arguments, QStringLiteral("--csv"));
    RefuseLeftovers(arguments);
    const QList<audit::Row> rows = audit::ReadRows(connection, filter);
    const QString text = csv ? audit::FormatCsv(rows) : audit::FormatReadable(rows);
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

} // namespace ward::hospital
