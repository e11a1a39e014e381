/*
 * Writes the nurse's ward course into an admission's existing patient-history row in one
 * transaction, taken under the admission's writer lock. The stored row is locked, and MergeField
 * compares its course with the course the window loaded. That comparison decides whether to write,
 * keep the other workstation's course or throw SaveConflict. An audit row is appended only when a
 * row actually changed, and it commits together with the update.
 */
#include "admission/patienthistoryupdate.h"

#include "admission/recordmerge.h"
#include "audit/audittrail.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/values.h"
#include "startup/admissionlock.h"
#include "startup/text.h"

namespace ward::admission {

HistoryUpdate UpdatePatientHistoryCourse(const DbConnection& connection, const QString& admissionNumber,
                                         const QString& nurseCourse, const QString& loadedCourse,
                                         const QString& employeeCode) {
    const QString idNumber = TrimSpaces(admissionNumber);
    const QString course = ToStoredLineBreaks(nurseCourse);
    const SectionTable& history = TableOf(RecordSection::PatientHistory);
    const QString table = connection.dialect().table(history.database, history.table);
    Transaction transaction(connection);
    // Taken before the row is read, so that the comparison below and the UPDATE see the same
    // stored course.
    transaction.serializeWriters(AdmissionLockKey(idNumber));
    const StoredRow stored = LockStoredRow(connection, RecordSection::PatientHistory, idNumber);
    // None is created here (Save creates it).
    if (!stored.exists())
        return {};
    const QVariant theirs = stored.value(QStringLiteral("CourseWard"));
    const int field = FieldIndex(RecordSection::PatientHistory, QStringLiteral("CourseWard"));
    const OtherChange change{field, course, TextOf(theirs), TextOf(stored.value(history.changedBy)),
                             stored.value(history.changedAt)};
    // The first argument says whether the nurse changed the course since the load. For example,
    // with "A" loaded and "B" now stored, a nurse's "A" gives KeepTheirs and a nurse's "C" gives
    // Conflict.
    switch (MergeField(ComparableText(course) != loadedCourse, course, loadedCourse, theirs)) {
    case FieldMerge::Nothing:
        return {};
    case FieldMerge::KeepTheirs:
        return {0, change};
    case FieldMerge::Conflict:
        throw SaveConflict{{change}};
    case FieldMerge::WriteMine:
        break;
    }
    // Keyed by the admission alone: the row is locked, and its course is the one the window loaded.
    Statement update(connection, QStringLiteral("UPDATE %1 SET CourseWard = :course WHERE IDNum = :idnum").arg(table));
    update.bind(QStringLiteral(":course"), course).bind(QStringLiteral(":idnum"), idNumber);
    const int changed = update.exec().rowsAffected();
    // The audit row is added only when the UPDATE touched a row; commit follows so both land
    // together.
    if (changed > 0)
        audit::Append(connection, {employeeCode, audit::Action::HistoryUpdated, idNumber,
                                   table + QStringLiteral("(courseward)")});
    transaction.commit();
    return {changed, std::nullopt};
}

} // namespace ward::admission
