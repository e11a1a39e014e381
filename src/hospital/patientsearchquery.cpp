#include "hospital/patientsearchquery.h"

#include "db/statement.h"

namespace ward::hospital {

namespace {
const QString kColumns = QStringLiteral("a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName, m.MiddleName");
// Newest admission first; admissions without a date last, on both servers.
const QString kNewestFirst = QStringLiteral("ORDER BY a.AdmDate DESC NULLS LAST, a.IDNum DESC");
const QString kPatients = QStringLiteral("Patient_Data.tbPatient a LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum");
// A name is found in the patients' index first, then their admissions by hospital number.
const QString kPatientsByName = QStringLiteral("Patient_Data.tbMaster m JOIN Patient_Data.tbPatient a ON a.HospNum = m.HospNum");

QString newestMatches(const SqlDialect& dialect, const QString& from, const QString& column, const QString& placeholder,
                      const QString& alias, int limit) {
    return QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 WHERE %3 %4 %5) %6")
        .arg(kColumns, from, dialect.beginsWith(column, placeholder), kNewestFirst, dialect.limit(limit), alias);
}
} // namespace

QString AdmissionSearchSql(const SqlDialect& dialect, int limit) {
    const QStringList kinds{
        newestMatches(dialect, kPatientsByName, QStringLiteral("m.LastName"), QStringLiteral(":last"),
                      QStringLiteral("byLastName"), limit),
        newestMatches(dialect, kPatientsByName, QStringLiteral("m.FirstName"), QStringLiteral(":first"),
                      QStringLiteral("byFirstName"), limit),
        newestMatches(dialect, kPatients, QStringLiteral("a.HospNum"), QStringLiteral(":hospnum"),
                      QStringLiteral("byHospitalNumber"), limit),
        newestMatches(dialect, kPatients, QStringLiteral("a.IDNum"), QStringLiteral(":idnum"),
                      QStringLiteral("byAdmissionNumber"), limit)};
    // UNION drops an admission found by two kinds of match; each row is one admission.
    return QStringLiteral("SELECT IDNum, HospNum, AdmDate, RoomID, LastName, FirstName, MiddleName FROM (%1) found"
                          " ORDER BY AdmDate DESC NULLS LAST, IDNum DESC %2")
        .arg(kinds.join(QStringLiteral(" UNION ")), dialect.limit(limit));
}

QString AdmissionsInWardSql(const SqlDialect& dialect, int limit) {
    return QStringLiteral("SELECT %1 FROM %2 WHERE a.DischargeDate IS NULL %3 %4")
        .arg(kColumns, kPatients, kNewestFirst, dialect.limit(limit));
}

QVector<FoundAdmission> FindAdmissions(const DbConnection& connection, const QString& text, int limit) {
    const SqlDialect& dialect = connection.dialect();
    Statement rows(connection, text.isEmpty() ? AdmissionsInWardSql(dialect, limit) : AdmissionSearchSql(dialect, limit));
    if (!text.isEmpty()) {
        const QString pattern = LikePrefixPattern(text);
        for (const QString& placeholder :
             {QStringLiteral(":last"), QStringLiteral(":first"), QStringLiteral(":hospnum"), QStringLiteral(":idnum")})
            rows.bind(placeholder, pattern);
    }
    rows.exec();
    QVector<FoundAdmission> found;
    while (rows.next())
        found << FoundAdmission{rows.text(QStringLiteral("IDNum")),      rows.text(QStringLiteral("HospNum")),
                                rows.value(QStringLiteral("AdmDate")),   rows.text(QStringLiteral("RoomID")),
                                rows.text(QStringLiteral("LastName")),   rows.text(QStringLiteral("FirstName")),
                                rows.text(QStringLiteral("MiddleName"))};
    return found;
}

} // namespace ward::hospital
