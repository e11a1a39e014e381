#include "admission/patienthistoryupdate.h"

#include "admission/saveconflict.h"
#include "audit/audittrail.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/text.h"

namespace ward::admission {

int UpdatePatientHistoryCourse(const DbConnection& connection, const QString& admissionNumber,
                               const QString& nurseCourse, const StoredRow& loadedHistory,
                               const QString& employeeCode) {
    const QString idNumber = TrimSpaces(admissionNumber);
    const QString course = QStringLiteral("CourseWard");
    const SqlDialect& dialect = connection.dialect();
    Transaction transaction(connection);
    StoredRow stored = ReadStoredRow(connection, RecordSection::PatientHistory, idNumber);
    if (!stored.sameAs(loadedHistory, {course}))
        throw SaveConflict{{{RecordSection::PatientHistory, std::move(stored)}}};
    // Keyed by the loaded course as well: a server lets another workstation write between the
    // compare above and this statement.
    const QVariant loadedCourse = loadedHistory.value(course);
    Statement update(connection,
                     QStringLiteral("UPDATE %1 SET CourseWard = :course WHERE IDNum = :idnum AND %2")
                         .arg(dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory")),
                              dialect.equalsOriginal(course, QStringLiteral(":loaded"), loadedCourse)));
    update.bind(QStringLiteral(":course"), CleanSqlText(nurseCourse)).bind(QStringLiteral(":idnum"), idNumber);
    if (!loadedCourse.isNull())
        update.bind(QStringLiteral(":loaded"), loadedCourse);
    update.exec();
    const int changed = update.rowsAffected();
    if (changed == 0 && stored.exists())
        throw SaveConflict{{{RecordSection::PatientHistory,
                             ReadStoredRow(connection, RecordSection::PatientHistory, idNumber)}}};
    if (changed > 0)
        audit::Append(connection, {employeeCode, audit::Action::HistoryUpdated, idNumber,
                                   dialect.table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory")) +
                                       QStringLiteral("(courseward)")});
    transaction.commit();
    return changed;
}

} // namespace ward::admission
