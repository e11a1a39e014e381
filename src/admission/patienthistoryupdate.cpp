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
    const QString table =
        connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory"));
    Transaction transaction(connection);
    StoredRow stored = LockStoredRow(connection, RecordSection::PatientHistory, idNumber);
    if (!stored.sameAs(loadedHistory, {course}))
        throw SaveConflict{{{RecordSection::PatientHistory, std::move(stored)}}};
    // None is created here (Save creates it), and one another workstation adds meanwhile is not
    // this window's to change.
    if (!stored.exists())
        return 0;
    // Keyed by the admission alone: the row is locked, and its course is the one the window
    // loaded as far as a database can tell (see StoredRow::sameAs).
    Statement update(connection, QStringLiteral("UPDATE %1 SET CourseWard = :course WHERE IDNum = :idnum")
                                     .arg(table));
    update.bind(QStringLiteral(":course"), CleanSqlText(nurseCourse)).bind(QStringLiteral(":idnum"), idNumber);
    const int changed = update.exec().rowsAffected();
    if (changed > 0)
        audit::Append(connection, {employeeCode, audit::Action::HistoryUpdated, idNumber,
                                   table + QStringLiteral("(courseward)")});
    transaction.commit();
    return changed;
}

} // namespace ward::admission
