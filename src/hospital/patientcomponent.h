#pragma once

#include "startup/components.h"

#include <functional>

namespace ward::hospital {

// The patient component ("VodiroRevarov.clspatient"). Start-up opens it once on the session
// connection and opens one admission with it; it only checks what it is given.
class PatientComponentImpl : public PatientComponent, private AdmissionOpener {
public:
    using ConnectionSource = std::function<DbConnection*()>;
    explicit PatientComponentImpl(ConnectionSource connection);

    // Accepts the connection when the text describes the session connection.
    void OpenConnection(const QString& connectionString) override;
    AdmissionOpener& clsadmission() override { return *this; }

    bool isOpen() const { return m_connection != nullptr; }
    // Whether the admission opened last exists.
    bool admissionFound() const { return m_admissionFound; }

private:
    void openadmission(const QString& admissionNumber) override;

    ConnectionSource m_source;
    DbConnection* m_connection = nullptr;
    bool m_admissionFound = false;
};

} // namespace ward::hospital
