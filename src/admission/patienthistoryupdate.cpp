#include "admission/patienthistoryupdate.h"

#include "db/statement.h"
#include "startup/text.h"

namespace ward::admission {

int UpdatePatientHistoryCourse(const DbConnection& connection, const QString& admissionNumber,
                               const QString& nurseCourse) {
    const QString sql = QStringLiteral("UPDATE %1 SET CourseWard = :course WHERE IDNum = :idnum")
                            .arg(connection.dialect().table(QStringLiteral("Patient_Data"), QStringLiteral("tbPatientHistory")));
    Statement update(connection, sql);
    update.bind(QStringLiteral(":course"), CleanSqlText(nurseCourse))
        .bind(QStringLiteral(":idnum"), TrimSpaces(admissionNumber))
        .exec();
    return update.rowsAffected();
}

} // namespace ward::admission
