#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/saveconflict.h"
#include "admission/storedsections.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ward {
class DbConnection;
class RecordSet;
} // namespace ward

namespace ward::admission {

// The blood pressure as it is stored: systolic "/" diastolic (each trimmed) in two-box mode,
// otherwise the trimmed free text.
QString BloodPressureText(const AdmissionRecordControls& ui);

// Writes the loaded admission's initial vital signs, nurse profile and patient history in one
// transaction. Any failure rolls the whole transaction back and is thrown as ward::Error; the
// window is not touched then, so the entries stay for another try.
// Rows are compared with what the window loaded (`loaded`): when another workstation changed a
// row this save would write, nothing is written and SaveConflict is thrown instead.
class AdmissionSaver {
public:
    AdmissionSaver(AdmissionRecordControls& ui, DbConnection& connection, QString employeeCode,
                   const LoadedAdmission& loaded);

    // Runs the transaction. Afterwards vitalsChanged() tells whether the admission's existing
    // initial reading differed from the window and was rewritten (a first reading is inserted
    // without setting it).
    void save();
    bool vitalsChanged() const { return m_vitalsChanged; }
    // The hospital-number warning to show now that the transaction is closed; empty for none.
    const QString& hospitalNumberWarning() const { return m_hospitalNumberWarning; }

private:
    void saveInOneTransaction();
    std::optional<SaveConflict> findConflict() const;
    bool vitalBoxesTouched() const;
    void saveVitalSigns();
    void insertVitalSigns(const QString& table);
    void saveNurseProfile();
    void savePatientHistory();
    void noteOtherHospitalNumber(const RecordSet& profile);

    void noteWritten(const QString& table, const QStringList& columns);

    AdmissionRecordControls& ui;
    DbConnection& m_connection;
    QStringList m_written; // table(columns) for the audit row, never the text itself
    QString m_employeeCode;
    const LoadedAdmission& m_loaded;
    QString m_admissionNumber;
    bool m_vitalsChanged = false;
    QString m_hospitalNumberWarning;
};

} // namespace ward::admission
