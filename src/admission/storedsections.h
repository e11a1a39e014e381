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

// How one section is stored: its table, the columns Save writes from the window, and the columns
// that say who changed the row last and when.
struct SectionTable {
    QString database;
    QString table;
    QStringList content;
    QString changedBy;
    QString changedAt;
    QString caption; // the section as the nurse knows it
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
    // Same existence and the same text in every column given. NULL counts as the empty text, as
    // the window shows it; texts compare as stored, so characters no database gives back (in a
    // row written before they were left out) make no difference.
    bool sameAs(const StoredRow& other, const QStringList& columns) const;

private:
    std::optional<QHash<QString, QVariant>> m_values; // by lower-case column name
};

// The section's row as stored now; no row when the admission has none.
StoredRow ReadStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber);
// The same, inside a transaction, with the row locked until the transaction ends: nobody changes
// it between a compare and the write that follows.
StoredRow LockStoredRow(const DbConnection& connection, RecordSection section, const QString& admissionNumber);

// What the vital-sign boxes showed, to tell which of them the nurse changed since.
struct VitalBoxTexts {
    bool twoBoxBloodPressure = false;
    QString systolic, diastolic, temperature, pulse, respiration, o2Saturation;

    static VitalBoxTexts of(const AdmissionRecordControls& ui);
    bool bloodPressureDiffers(const VitalBoxTexts& other) const;
    bool differsFrom(const VitalBoxTexts& other) const;
};

// What the window showed of the admission when it was loaded (or since the last choice after a
// conflict): a save compares the stored rows with this, so that a row another workstation changed
// in the meantime is never overwritten silently.
class LoadedAdmission {
public:
    void clear();
    StoredRow& row(RecordSection section) { return m_rows[static_cast<size_t>(section)]; }
    const StoredRow& row(RecordSection section) const { return m_rows[static_cast<size_t>(section)]; }

    VitalBoxTexts vitalBoxes;

private:
    std::array<StoredRow, 3> m_rows;
};

} // namespace ward::admission
