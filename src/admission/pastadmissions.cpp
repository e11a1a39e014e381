#include "admission/pastadmissions.h"

#include "admission/admissionloader.h"
#include "startup/db/statement.h"

namespace ward::admission {

QStringList PastAdmissionLines(const DbConnection& connection, const QString& lastNamePrefix) {
    const SqlDialect& dialect = connection.dialect();
    // Each admission gives one row already (IDnum and HOSPNUM are keys), so no DISTINCT: it would
    // make the server collect and sort every match before the first 200 could be returned.
    const QString sql =
        QStringLiteral("SELECT PAT.HOSPNUM, PAT.IDnum, AdmDate, LastName || ' ' || FirstName AS Name"
                       " FROM %1 PAT LEFT OUTER JOIN %2 MAS ON PAT.HOSPNUM = MAS.HOSPNUM"
                       " WHERE %3 ORDER BY IDnum DESC %4")
            .arg(dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")),
                 dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster")),
                 dialect.beginsWith(QStringLiteral("LastName"), QStringLiteral(":prefix")),
                 dialect.limit(kPastAdmissionsLimit));

    Statement rows(connection, sql);
    rows.bind(QStringLiteral(":prefix"), LikePrefixPattern(lastNamePrefix)).exec();

    QStringList lines;
    while (rows.next())
        lines << DateTimeText(rows.value(2)) + u' ' + rows.text(1) + u' ' + rows.text(3);
    return lines;
}

} // namespace ward::admission
