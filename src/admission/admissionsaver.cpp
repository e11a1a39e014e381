#include "admission/admissionsaver.h"

#include "admission/busywrite.h"
#include "admission/savetoken.h"
#include "base/error.h"
#include "db/connection.h"

#include <QLabel>
#include <QLineEdit>

namespace ward::admission {

SaveRequest RequestFromWindow(const AdmissionRecordControls& ui, const LoadedAdmission& loaded,
                              const QString& employeeCode) {
    SaveRequest request;
    request.admissionNumber = ui.txtID->text();
    request.employeeCode = employeeCode;
    request.hospitalNumber = ui.lblPatient[13]->text();
    for (int i = 0; i < kRecordFieldCount; ++i) {
        SaveRequest::Entry& entry = request.fields[i];
        entry.mine = WindowFieldText(ui, i);
        entry.changed = WindowFieldState(ui, i) != loaded.field(i).shown;
        entry.base = loaded.field(i).base;
    }
    return request;
}

AdmissionSaver::AdmissionSaver(const AdmissionRecordControls& controls, DbConnection& connection,
                               QString employeeCode, const LoadedAdmission& loaded)
    : ui(controls), m_connection(connection), m_employeeCode(std::move(employeeCode)), m_loaded(loaded) {}

SaveOutcome AdmissionSaver::save() {
    SaveRequest request = RequestFromWindow(ui, m_loaded, m_employeeCode);
    request.saveToken = NewSaveToken();
    AdmissionWriter writer(m_connection, request);
    try {
        RunBusyAwareWrite(m_connection, [&] { writer.write(); });
    } catch (const Error& failure) {
        if (failure.number() != ErrorNumber::ConnectionLost || !writer.transactionBegun())
            throw;
        return outcomeAfterLoss(writer, request);
    }
    return writer.outcome();
}

// The connection broke with the save's transaction open: whether the server committed it is found
// out before the nurse is told anything, so that she neither saves again what landed nor believes
// saved what did not.
SaveOutcome AdmissionSaver::outcomeAfterLoss(const AdmissionWriter& writer, const SaveRequest& request) {
    bool landed = false;
    try {
        landed = SaveLanded(m_connection, request.admissionNumber, request.saveToken);
    } catch (const Error& failure) {
        throw Error(ErrorNumber::ConnectionLost,
                    QStringLiteral("The connection to the hospital database was lost while saving, and whether the "
                                   "save reached the database cannot be found out yet (%1). Your entries are still "
                                   "here; press Save again when the database can be reached. A box already stored "
                                   "is not stored twice.")
                        .arg(failure.description()));
    }
    if (!landed)
        throw Error(ErrorNumber::ConnectionLost,
                    QStringLiteral("The save did not reach the database; your entries are still here \u2014 press "
                                   "Save again."));
    SaveOutcome outcome = writer.outcome();
    outcome.landedBeforeLoss = true;
    return outcome;
}

} // namespace ward::admission
