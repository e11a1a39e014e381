#include "admission/pastadmissions.h"

#include "db/statement.h"
#include "db/values.h"

namespace ward::admission {

namespace {

QString patientTable(const SqlDialect& dialect) {
    return dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster"));
}

QString lastNameBeginsWith(const SqlDialect& dialect, const QString& placeholder) {
    return dialect.beginsWith(QStringLiteral("LastName"), placeholder);
}

// How many patients carry a last name that begins so, counted no further than kFewPatientsSearchedFirst + 1.
int matchingPatients(const DbConnection& connection, const QString& pattern) {
    const SqlDialect& dialect = connection.dialect();
    Statement count(connection, QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 %3) few")
                                    .arg(patientTable(dialect), lastNameBeginsWith(dialect, QStringLiteral(":prefix")),
                                         dialect.limit(kFewPatientsSearchedFirst + 1)));
    count.bind(QStringLiteral(":prefix"), pattern).planEachRun().exec();
    return count.next() ? count.value(0).toInt() : 0;
}

} // namespace

QStringList PastAdmissionLines(const DbConnection& connection, const QString& lastNamePrefix) {
    const SqlDialect& dialect = connection.dialect();
    const QString pattern = LikeTypedPattern(lastNamePrefix);

    // A name few patients carry: walking the admissions newest first would read most of them
    // before finding 200, so the admissions are taken through those patients instead. The rows
    // and their order are the same either way.
    QString filter = lastNameBeginsWith(dialect, QStringLiteral(":prefix"));
    bool patientFirst = false;
    if (!lastNamePrefix.isEmpty()) {
        const int patients = matchingPatients(connection, pattern);
        if (patients == 0) return {};
        patientFirst = patients <= kFewPatientsSearchedFirst;
    }
    if (patientFirst)
        filter += QStringLiteral(" AND PAT.HOSPNUM IN (SELECT HOSPNUM FROM %1 WHERE %2)")
                      .arg(patientTable(dialect), lastNameBeginsWith(dialect, QStringLiteral(":samePrefix")));

    // Each admission gives one row already (IDnum and HOSPNUM are keys), so no DISTINCT: it would
    // make the server collect and sort every match before the first 200 could be returned.
    const QString sql =
        QStringLiteral("SELECT PAT.HOSPNUM, PAT.IDnum, AdmDate, LastName || ' ' || FirstName AS Name"
                       " FROM %1 PAT LEFT OUTER JOIN %2 MAS ON PAT.HOSPNUM = MAS.HOSPNUM"
                       " WHERE %3 ORDER BY IDnum DESC %4")
            .arg(dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")), patientTable(dialect),
                 filter, dialect.limit(kPastAdmissionsLimit));

    Statement rows(connection, sql);
    // A common name and a rare one need plans of their own.
    rows.bind(QStringLiteral(":prefix"), pattern).planEachRun();
    if (patientFirst) rows.bind(QStringLiteral(":samePrefix"), pattern);
    rows.exec();

    QStringList lines;
    while (rows.next())
        lines << DateTimeText(rows.value(2)) + u' ' + rows.text(1) + u' ' + rows.text(3);
    return lines;
}

} // namespace ward::admission
