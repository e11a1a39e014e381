/*
 * Lets the user pick an admission, either typed or chosen in the search window, and holds it for
 * Admission(). The session connection is fetched through the source function at each use.
 * ValidateAdmission reads the whole admission with HospitalAdmission::read, and a cancelled or
 * unknown choice leaves no admission held.
 */
#include "hospital/patientsearch.h"

#include "base/error.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/hospitaladmission.h"
#include "startup/messagebox.h"
#include "startup/modalwindows.h"
#include "startup/text.h"

#include <QApplication>

namespace ward::hospital {

PatientSearch::PatientSearch(ConnectionSource connection) : m_connection(std::move(connection)) {}
PatientSearch::~PatientSearch() = default;

DbConnection& PatientSearch::connection() const {
    DbConnection* connection = m_connection ? m_connection() : nullptr;
    if (!connection || !connection->isOpen())
        throw Error(ErrorNumber::ConnectionFailed, QStringLiteral("The patient search has no open database connection."));
    return *connection;
}

bool PatientSearch::InitConnection(const QString& connectionString, const QString& /*second*/) {
    DbConnection* connection = m_connection ? m_connection() : nullptr;
    // Unlike connection(), this answers false instead of throwing, and it ignores the second
    // argument.
    return connection && connection->isOpen() && connection->ConnectionString() == connectionString;
}

bool PatientSearch::ValidateAdmission(const QString& admissionNumber) {
    // Reset first, so a cancelled search or an unknown number makes Admission() throw instead of
    // returning the earlier choice.
    m_admission.reset();
    QString chosen = TrimSpaces(admissionNumber);
    if (chosen.isEmpty()) {
        frmPatientSearch window(connection(), QApplication::activeWindow());
        if (ShowModal(window) != QDialog::Accepted) return false;
        chosen = window.chosenAdmission();
    }
    // A number picked in the window goes through the same read, so it is checked exactly as a
    // typed one.
    m_admission = HospitalAdmission::read(connection(), chosen);
    if (!m_admission) {
        MsgBox(QStringLiteral("There is no admission with the number \"%1\".").arg(AbbreviatedInput(chosen)), MsgButtons::Ok,
               MsgIcon::Exclamation, QStringLiteral("Patient Search"));
        return false;
    }
    return true;
}

const AdmissionObject& PatientSearch::Admission() const {
    if (!m_admission)
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("No admission has been chosen."));
    return *m_admission;
}

} // namespace ward::hospital
