#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/admissionwriter.h"
#include "admission/storedsections.h"

#include <QString>
#include <optional>

namespace ward {
class DbConnection;
} // namespace ward

namespace ward::admission {

// The save request of the window as it stands: every field's value, whether the nurse changed it
// since the load (or since her last choice after a question), and what was loaded.
SaveRequest RequestFromWindow(const AdmissionRecordControls& ui, const LoadedAdmission& loaded,
                              const QString& employeeCode);

// Saves the loaded admission's initial vital signs, nurse profile and patient history from the
// window in one transaction (see AdmissionWriter). Any failure rolls the whole transaction back and
// is thrown as ward::Error; a box both workstations changed is thrown as SaveConflict. The window
// is not touched, so the entries stay for another try. When the connection broke with the
// transaction open, the save's token tells whether it was committed after all: then the outcome
// says so (landedBeforeLoss); otherwise the error says the save did not reach the database.
//
// When even that cannot be found out (the database cannot be reached), the save stays unconfirmed:
// the window keeps it, and its next save asks about it before anything is written again.
struct UnconfirmedSave {
    SaveRequest request;
    SaveOutcome outcome;
};

class AdmissionSaver {
public:
    AdmissionSaver(const AdmissionRecordControls& ui, DbConnection& connection, QString employeeCode,
                   const LoadedAdmission& loaded, std::optional<UnconfirmedSave>& unconfirmed);

    SaveOutcome save();

private:
    SaveOutcome write(SaveRequest request);
    SaveOutcome outcomeAfterLoss(const AdmissionWriter& writer, const SaveRequest& request);
    bool unconfirmedLanded();

    const AdmissionRecordControls& ui;
    DbConnection& m_connection;
    QString m_employeeCode;
    const LoadedAdmission& m_loaded;
    std::optional<UnconfirmedSave>& m_unconfirmed;
};

} // namespace ward::admission
