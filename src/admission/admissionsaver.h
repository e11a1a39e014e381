#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QString>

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
class AdmissionSaver {
public:
    AdmissionSaver(AdmissionRecordControls& ui, DbConnection& connection, QString employeeCode);

    // Runs the transaction. Afterwards vitalsChanged() tells whether the admission's existing
    // initial reading differed from the window and was rewritten (a first reading is inserted
    // without setting it).
    void save();
    bool vitalsChanged() const { return m_vitalsChanged; }

private:
    void saveVitalSigns();
    void insertVitalSigns(const QString& table);
    void saveNurseProfile();
    void savePatientHistory();
    void warnOnOtherHospitalNumber(const RecordSet& profile) const;

    AdmissionRecordControls& ui;
    DbConnection& m_connection;
    QString m_employeeCode;
    QString m_admissionNumber;
    bool m_vitalsChanged = false;
};

} // namespace ward::admission
