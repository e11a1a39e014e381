/*
 * Checks admission numbers on the session connection. OpenConnection keeps that connection only
 * while it is open and its connection string equals the given text, and openadmission then looks
 * the number up in tbPatient.
 */
#include "hospital/patientcomponent.h"

#include "db/statement.h"

namespace ward::hospital {

PatientComponentImpl::PatientComponentImpl(ConnectionSource connection) : m_source(std::move(connection)) {}

void PatientComponentImpl::OpenConnection(const QString& connectionString) {
    DbConnection* session = m_source ? m_source() : nullptr;
    const bool matches = session && session->isOpen() && session->ConnectionString() == connectionString;
    m_connection = matches ? session : nullptr;
}

void PatientComponentImpl::openadmission(const QString& admissionNumber) {
    // Cleared first, so that without an accepted connection the answer is "not found" rather than
    // the previous admission's result.
    m_admissionFound = false;
    if (!m_connection) return;
    Statement admission(*m_connection, QStringLiteral("SELECT IDNum FROM Patient_Data.tbPatient WHERE IDNum = :idnum"));
    admission.bind(QStringLiteral(":idnum"), admissionNumber).exec();
    m_admissionFound = admission.next();
}

} // namespace ward::hospital
