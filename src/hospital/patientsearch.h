#pragma once

#include "startup/components.h"

#include <functional>
#include <memory>

namespace ward::hospital {

class HospitalAdmission;

// The patient-search component ("TaveloSearch.clsPatientSearch"). It works on the session's
// connection, which it asks for at every use (the session may be signed in after it was made).
class PatientSearch : public PatientSearchComponent {
public:
    using ConnectionSource = std::function<DbConnection*()>;
    explicit PatientSearch(ConnectionSource connection);
    ~PatientSearch() override;

    // True when the session connection is open and is the one the text describes.
    bool InitConnection(const QString& connectionString, const QString& second) override;

    // A typed number is looked up as an admission number; an empty text lets the user search.
    // An unknown number is told to the user and answers false.
    bool ValidateAdmission(const QString& admissionNumber) override;

    // The admission chosen last; throws when there is none.
    const AdmissionObject& Admission() const override;

private:
    DbConnection& connection() const;

    ConnectionSource m_connection;
    std::unique_ptr<HospitalAdmission> m_admission;
};

} // namespace ward::hospital
