/*
 * Writes one SaveRequest in a single transaction. It takes the admission lock, reads the three
 * section rows with row locks, and decides per field whether to write the nurse's value, keep
 * another workstation's value or stop with a conflict. It then updates each section, appends an
 * audit row and commits. decide() must run before the section writers, because assignFields()
 * reads the merges it sets. write() resets its outcome and written list each time, and outcome()
 * stays readable after a failed commit for the saver's loss handling. An optional static
 * StepObserver is called between the steps.
 */
#include "admission/admissionwriter.h"

#include "admission/savetoken.h"
#include "audit/audittrail.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/values.h"
#include "startup/admissionlock.h"

#include <QDateTime>
#include <optional>

namespace ward::admission {

namespace {

// A function-local static, so every writer shares one observer, created on first use.
AdmissionWriter::StepObserver& Observer() {
    static AdmissionWriter::StepObserver observer;
    return observer;
}

void Step(const char* name) {
    if (Observer())
        Observer()(name);
}

QString TableName(const DbConnection& connection, RecordSection section) {
    const SectionTable& stored = TableOf(section);
    // The dialect joins the section's database and table into the name this server expects.
    return connection.dialect().table(stored.database, stored.table);
}

} // namespace

void AdmissionWriter::observeSteps(StepObserver observer) {
    Observer() = std::move(observer);
}

AdmissionWriter::AdmissionWriter(const DbConnection& connection, SaveRequest request)
    : m_connection(connection), m_request(std::move(request)) {}

SaveOutcome AdmissionWriter::write() {
    // Reset so that a second write() on the same writer carries no earlier decisions.
    // m_transactionBegun stays false if the Transaction constructor throws, which tells the saver
    // that nothing can have landed.
    m_outcome = {};
    m_written.clear();
    m_transactionBegun = false;
    Transaction transaction(m_connection);
    m_transactionBegun = true;
    // Taken before any row is read, so two saves of one admission never compare against rows the
    // other is about to change.
    transaction.serializeWriters(AdmissionLockKey(m_request.admissionNumber));
    Step("locked");

    // Indexed by RecordSection's value; optional because each RecordSet is built in place with its
    // own table and key.
    std::array<std::optional<RecordSet>, 3> rows;
    for (RecordSection section : kRecordSections) {
        // The vital-signs row is keyed on TransNum and the other two on IDNum; the key is what the
        // RecordSet identifies the row by when it updates it.
        const QString key = section == RecordSection::VitalSigns ? QStringLiteral("TransNum") : QStringLiteral("IDNum");
        RecordSet& set = rows[static_cast<size_t>(section)].emplace(m_connection, TableName(m_connection, section),
                                                                      QStringList{key});
        set.open(SectionSelect(m_connection, section) + m_connection.dialect().lockRows(),
                 {{QStringLiteral(":id"), m_request.admissionNumber}});
    }
    decide({&*rows[0], &*rows[1], &*rows[2]});
    Step("compared");

    writeVitalSigns(*rows[static_cast<size_t>(RecordSection::VitalSigns)]);
    Step("vital signs");
    writeNurseProfile(*rows[static_cast<size_t>(RecordSection::NurseProfile)]);
    Step("nurse profile");
    writePatientHistory(*rows[static_cast<size_t>(RecordSection::PatientHistory)]);
    Step("patient history");
    // The audit row always has a detail: "nothing changed" when no column was written, plus the
    // save token's detail when the request carries one.
    QStringList details = m_written.isEmpty() ? QStringList{QStringLiteral("nothing changed")} : m_written;
    if (!m_request.saveToken.isEmpty())
        details << SaveTokenDetail(m_request.saveToken);
    audit::Append(m_connection, {m_request.employeeCode, audit::Action::AdmissionSaved, m_request.admissionNumber,
                                 details.join(u"; ")});
    Step("commit");
    transaction.commit();
    return m_outcome;
}

// Each column of a stored row against the window and what it loaded. A section without a row now
// has nothing to merge: its row is added from the window (see the writers).
void AdmissionWriter::decide(const std::array<RecordSet*, 3>& rows) {
    SaveConflict conflict;
    for (int i = 0; i < kRecordFieldCount; ++i) {
        const RecordField& field = RecordFields()[i];
        const RecordSet& row = *rows[static_cast<size_t>(field.section)];
        const SaveRequest::Entry& entry = m_request.fields[i];
        // No stored row, so there is nothing to merge against: a changed box is written and an
        // unchanged one is left alone.
        if (row.eof()) {
            m_merges[i] = entry.changed ? FieldMerge::WriteMine : FieldMerge::Nothing;
            continue;
        }
        const QVariant theirs = row.value(field.column);
        m_merges[i] = MergeField(entry.changed, entry.mine, entry.base, theirs);
        // Only boxes kept from another workstation and conflicts are recorded, each with who last
        // changed that section's row and when.
        if (m_merges[i] != FieldMerge::KeepTheirs && m_merges[i] != FieldMerge::Conflict)
            continue;
        const SectionTable& table = TableOf(field.section);
        const OtherChange change{i, entry.mine, TextOf(theirs), row.text(table.changedBy), row.value(table.changedAt)};
        (m_merges[i] == FieldMerge::Conflict ? conflict.fields : m_outcome.keptTheirs) << change;
    }
    // Thrown only after every field has been checked, so all conflicting boxes are reported
    // together, and before any row is written.
    if (!conflict.fields.isEmpty())
        throw conflict; // the transaction rolls back on the way out
}

bool AdmissionWriter::assignFields(RecordSet& rows, RecordSection section) {
    // A new row gets every field of its section from the window, changed or not, plus its IDNUM
    // key.
    const bool newRow = rows.eof();
    if (newRow) {
        rows.addNew();
        rows.setValue(QStringLiteral("IDNUM"), m_request.admissionNumber);
    }
    // Starts true for a new row, so that the row is written even when no field is assigned to it.
    bool assigned = newRow;
    for (int i = 0; i < kRecordFieldCount; ++i) {
        const RecordField& field = RecordFields()[i];
        if (field.section != section || !(newRow || m_merges[i] == FieldMerge::WriteMine))
            continue;
        rows.setValue(field.column, m_request.fields[i].mine);
        assigned = true;
    }
    return assigned;
}

void AdmissionWriter::noteWritten(const QString& table, const QStringList& columns) {
    // Only table and column names go into the audit detail, never the entered text.
    if (!columns.isEmpty())
        m_written << QStringLiteral("%1(%2)").arg(table, columns.join(u", "));
}

// The initial reading keeps its values and its author unless the nurse changed a vital sign; a
// first one is made only then.
void AdmissionWriter::writeVitalSigns(RecordSet& vitals) {
    const QString table = TableName(m_connection, RecordSection::VitalSigns);
    // With no stored reading and no vital-sign box changed, nothing is inserted, so saving other
    // sections never creates an empty reading.
    if (vitals.eof()) {
        bool touched = false;
        for (int i = 0; i < kRecordFieldCount; ++i)
            touched = touched || (RecordFields()[i].section == RecordSection::VitalSigns && m_request.fields[i].changed);
        if (touched)
            insertVitalSigns(table);
        return;
    }
    if (!assignFields(vitals, RecordSection::VitalSigns))
        return;
    // A rewritten reading is stamped with the workstation's current time and the saving nurse's
    // code, and Marker is set to 0 as the insert sets it.
    vitals.setValue(QStringLiteral("Marker"), 0);
    vitals.setValue(QStringLiteral("Transdate"), m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    vitals.setValue(QStringLiteral("Ninitial"), m_request.employeeCode);
    vitals.update();
    noteWritten(table, vitals.lastWrittenColumns());
    m_outcome.vitalsRewritten = true;
}

void AdmissionWriter::insertVitalSigns(const QString& table) {
    const auto mine = [this](const char* column) {
        return m_request.fields[FieldIndex(RecordSection::VitalSigns, QLatin1String(column))].mine;
    };
    Statement insert(
        m_connection,
        QStringLiteral("INSERT INTO %1 (IDnum, Transdate, BP, Temperature, PulseRate, RespRate, Ninitial, "
                       "O2Sat, Marker) VALUES (:id, %2, :bp, :temperature, :pulse, :respiration, "
                       ":initial, :o2sat, 0)")
            .arg(table, m_connection.dialect().serverNow()));
    insert.bind(QStringLiteral(":id"), m_request.admissionNumber)
        .bind(QStringLiteral(":bp"), mine("BP"))
        .bind(QStringLiteral(":temperature"), mine("Temperature"))
        .bind(QStringLiteral(":pulse"), mine("PulseRate"))
        .bind(QStringLiteral(":respiration"), mine("RespRate"))
        .bind(QStringLiteral(":initial"), m_request.employeeCode)
        .bind(QStringLiteral(":o2sat"), mine("O2Sat"))
        .exec();
    noteWritten(table, {QStringLiteral("new reading")});
}

// The hospital number shown is written whenever the row is; one that differs from the stored one
// is written and warned about (not when none was stored).
void AdmissionWriter::writeNurseProfile(RecordSet& profile) {
    const bool newRow = profile.eof();
    // Read before assignFields(), which calls addNew() on an empty set.
    const QVariant storedNumber = newRow ? QVariant() : profile.value(QStringLiteral("hospnum"));
    bool write = assignFields(profile, RecordSection::NurseProfile);
    // Example: stored "123" and shown "456" gives a warning naming both, and the row is written. A
    // NULL stored number gets no warning, but the row is still written to fill it in.
    if (!newRow && TextOf(storedNumber) != m_request.hospitalNumber) {
        if (!storedNumber.isNull())
            m_outcome.hospitalNumberWarning = QStringLiteral("Warning: Hospital Number is not the same.") +
                                              storedNumber.toString() + u' ' + m_request.hospitalNumber;
        write = true;
    }
    if (!write)
        return;
    profile.setValue(QStringLiteral("hospnum"), m_request.hospitalNumber);
    profile.setValue(QStringLiteral("ChangeDate"), m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    profile.setValue(QStringLiteral("ChangeBy"), m_request.employeeCode);
    profile.update();
    noteWritten(TableName(m_connection, RecordSection::NurseProfile), profile.lastWrittenColumns());
}

void AdmissionWriter::writePatientHistory(RecordSet& history) {
    // A new history row is always written, because assignFields() returns true for it. An existing
    // row is written only when some field merged to WriteMine.
    if (!assignFields(history, RecordSection::PatientHistory))
        return;
    history.setValue(QStringLiteral("UserID"), m_request.employeeCode);
    history.setValue(QStringLiteral("TransDate"), m_connection.dialect().dateTimeValue(QDateTime::currentDateTime()));
    history.update();
    noteWritten(TableName(m_connection, RecordSection::PatientHistory), history.lastWrittenColumns());
}

} // namespace ward::admission
