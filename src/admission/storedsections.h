#pragma once

#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace ward {
class DbConnection;
} // namespace ward

namespace ward::admission {

struct AdmissionRecordControls;

// The three stored rows the admission-record window shows and saves.
enum class RecordSection { VitalSigns, NurseProfile, PatientHistory };
inline constexpr std::array kRecordSections{RecordSection::VitalSigns, RecordSection::NurseProfile,
                                            RecordSection::PatientHistory};

// How one section is stored: its table and the columns that say who changed the row last and when.
struct SectionTable {
    QString database;
    QString table;
    QString changedBy;
    QString changedAt;
};
const SectionTable& TableOf(RecordSection section);

// The select of a section's row for one admission (bound as :id): the nurse profile and the
// patient history by admission, the vital signs as the first valid reading.
QString SectionSelect(const DbConnection& connection, RecordSection section);

// One stored row as the window last saw it, or no row.
class StoredRow {
public:
    StoredRow() = default;
    explicit StoredRow(const QSqlRecord& record);

    bool exists() const { return m_values.has_value(); }
    QVariant value(const QString& column) const;

private:
    std::optional<QHash<QString, QVariant>> m_values; // by lower-case column name
};

// The section's row as stored now; no row when the admission has none.
StoredRow ReadStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber);
// The same, inside a transaction, with the row locked until the transaction ends: nobody changes
// it between a compare and the write that follows.
StoredRow LockStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber);

// One stored column the window shows and a save merges box by box with what another workstation
// stored meanwhile. The course in the ward is two of them: the nurse's box feeds both rows.
struct RecordField {
    RecordSection section;
    QString column;
    QString caption; // the box as the nurse knows it
};
inline constexpr int kRecordFieldCount = 22;
const std::array<RecordField, kRecordFieldCount>& RecordFields();
int FieldIndex(RecordSection section, const QString& column);

// A stored or typed text in the form every compare uses: NULL as the empty text, characters no
// database keeps left out, and any line break (CR+LF, LF or CR alone) as one line feed. Texts are
// otherwise compared as typed: apostrophes, blanks and case count.
QString ComparableText(const QVariant& value);

// What the window showed of the admission when it was loaded (or since the nurse's last choice
// after a question): per field, the stored value a save takes as the common ancestor of the
// nurse's entries and what is stored by then, and the text the window showed for it.
class LoadedAdmission {
public:
    struct Field {
        QString base;  // ComparableText of the stored value; without a row, of what the window showed
        QString shown; // the window's state of the field (as WindowFieldState gives it)
    };

    void clear();
    StoredRow& row(RecordSection section) { return m_rows[static_cast<size_t>(section)]; }
    const StoredRow& row(RecordSection section) const { return m_rows[static_cast<size_t>(section)]; }
    Field& field(int index) { return m_fields[static_cast<size_t>(index)]; }
    const Field& field(int index) const { return m_fields[static_cast<size_t>(index)]; }

    // Takes the rows read and the window as it stands now as what was loaded.
    void remember(const AdmissionRecordControls& ui);

private:
    std::array<StoredRow, 3> m_rows;
    std::array<Field, kRecordFieldCount> m_fields;
};

// The blood pressure as it is stored: systolic "/" diastolic (each trimmed) in two-box mode,
// otherwise the trimmed free text.
QString BloodPressureText(const AdmissionRecordControls& ui);
// Shows a stored blood pressure: split at the first "/" into the two boxes with chkBP ticked, or
// whole in the wide box with chkBP unticked.
void ShowBloodPressure(AdmissionRecordControls& ui, const QString& stored);

// The window's text for one field in the form it is stored: free text with CR+LF line breaks,
// the blood pressure composed from chkBP and its boxes, the other vital signs as typed.
QString WindowFieldText(const AdmissionRecordControls& ui, int field);
// What tells whether the nurse changed the field's boxes: its text, and for the blood pressure
// also chkBP and the boxes as typed (blanks count as a change).
QString WindowFieldState(const AdmissionRecordControls& ui, int field);
// Shows a stored value in the field's box (the course of the patient history in its own box).
void ShowFieldText(AdmissionRecordControls& ui, int field, const QString& storedText);

} // namespace ward::admission
