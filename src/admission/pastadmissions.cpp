#include "admission/pastadmissions.h"

#include "admission/admissionloader.h"
#include "startup/db/statement.h"

#include <optional>

namespace ward::admission {

namespace {

// Up to this many matching patients, their admissions are looked up by hospital number; beyond
// it matches are so dense that walking the admissions newest first finds 200 at once.
constexpr int kFewPatients = 2000;

QString patientTable(const SqlDialect& dialect) {
    return dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbMaster"));
}

// The hospital numbers of the patients whose last name begins so, or nothing when there are more
// than kFewPatients of them.
std::optional<QStringList> fewMatchingPatients(const DbConnection& connection, const QString& pattern) {
    const SqlDialect& dialect = connection.dialect();
    Statement patients(connection, QStringLiteral("SELECT HOSPNUM FROM %1 WHERE %2 %3")
                                       .arg(patientTable(dialect),
                                            dialect.beginsWith(QStringLiteral("LastName"), QStringLiteral(":prefix")),
                                            dialect.limit(kFewPatients + 1)));
    patients.bind(QStringLiteral(":prefix"), pattern).exec();
    QStringList hospitalNumbers;
    while (patients.next()) hospitalNumbers << patients.text(0);
    if (hospitalNumbers.size() > kFewPatients) return std::nullopt;
    return hospitalNumbers;
}

} // namespace

QStringList PastAdmissionLines(const DbConnection& connection, const QString& lastNamePrefix) {
    const SqlDialect& dialect = connection.dialect();
    const QString pattern = LikePrefixPattern(lastNamePrefix);

    // A name few patients carry: walking every admission newest first would read most of them
    // before finding 200, so take the admissions of those patients by hospital number instead.
    // The rows and their order are the same either way.
    QStringList fewPatients;
    if (!lastNamePrefix.isEmpty()) {
        const std::optional<QStringList> matching = fewMatchingPatients(connection, pattern);
        if (matching && matching->isEmpty()) return {};
        if (matching) fewPatients = *matching;
    }
    QString filter = dialect.beginsWith(QStringLiteral("LastName"), QStringLiteral(":prefix"));
    if (!fewPatients.isEmpty()) {
        QStringList placeholders;
        for (int i = 0; i < fewPatients.size(); ++i) placeholders << QStringLiteral(":h%1").arg(i);
        filter += QStringLiteral(" AND PAT.HOSPNUM IN (%1)").arg(placeholders.join(QStringLiteral(", ")));
    }

    // Each admission gives one row already (IDnum and HOSPNUM are keys), so no DISTINCT: it would
    // make the server collect and sort every match before the first 200 could be returned.
    const QString sql =
        QStringLiteral("SELECT PAT.HOSPNUM, PAT.IDnum, AdmDate, LastName || ' ' || FirstName AS Name"
                       " FROM %1 PAT LEFT OUTER JOIN %2 MAS ON PAT.HOSPNUM = MAS.HOSPNUM"
                       " WHERE %3 ORDER BY IDnum DESC %4")
            .arg(dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatient")), patientTable(dialect),
                 filter, dialect.limit(kPastAdmissionsLimit));

    Statement rows(connection, sql);
    rows.bind(QStringLiteral(":prefix"), pattern);
    for (int i = 0; i < fewPatients.size(); ++i) rows.bind(QStringLiteral(":h%1").arg(i), fewPatients.at(i));
    rows.exec();

    QStringList lines;
    while (rows.next())
        lines << DateTimeText(rows.value(2)) + u' ' + rows.text(1) + u' ' + rows.text(3);
    return lines;
}

} // namespace ward::admission
