/*
 * Configures the audit system log, then registers one factory lambda for each of the ProgIds used
 * here. The patient search and patient components are given sessionConnection as their connection
 * source, so they see whatever connection the current user holds when they ask, not when they were
 * made.
 */
#include "hospital/registercomponents.h"

#include "audit/systemlog.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/commonclasses.h"
#include "hospital/patientcomponent.h"
#include "hospital/patientsearch.h"
#include "hospital/usersession.h"
#include "startup/modpublic.h"

namespace ward::hospital {

namespace {
// The signed-in session's connection, or nullptr before sign-in and after release.
DbConnection* sessionConnection() {
    const auto& user = modPublic::objCurrentUser;
    // sqlconnection() is reached only after Connected(), because UserSession's version throws when
    // no one is signed in.
    return user && user->Connected() ? &user->sqlconnection() : nullptr;
}
} // namespace

void RegisterComponents() {
    audit::SystemLog::configure(HospitalSettings::auditSystemLog());
    ComponentRegistry::registerFactory(ProgId::CurrentUser, [] { return std::make_shared<UserSession>(); });
    ComponentRegistry::registerFactory(ProgId::PatientSearch,
                                       [] { return std::make_shared<PatientSearch>(&sessionConnection); });
    ComponentRegistry::registerFactory(ProgId::Patient,
                                       [] { return std::make_shared<PatientComponentImpl>(&sessionConnection); });
    ComponentRegistry::registerFactory(ProgId::CommonClasses, [] { return std::make_shared<CommonClasses>(); });
}

} // namespace ward::hospital
