#include "admission/admissionsaver.h"

#include "admission/busywrite.h"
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
    AdmissionWriter writer(m_connection, RequestFromWindow(ui, m_loaded, m_employeeCode));
    SaveOutcome outcome;
    RunBusyAwareWrite(m_connection, [&] { outcome = writer.write(); });
    return outcome;
}

} // namespace ward::admission
