/*
 * One ward workstation with its own connection named workstation-N. load must run before save:
 * save takes its base values from the rows that load kept in m_loaded, and its hospital number
 * from load. save sends every field unchanged except the temperature and the course.
 */
#include "simulatedworkstation.h"

#include "admission/admissionwriter.h"
#include "admission/savetoken.h"
#include "audit/audittrail.h"
#include "base/error.h"
#include "db/connection.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/hospitaladmission.h"

namespace ward::bench {

namespace {
// The employee code written in the audit rows and the saves.
const QString kEmployee = QStringLiteral("N0001");

// Indexes the three kept rows by the section's enum value, which must lie in 0..2.
admission::StoredRow& RowOf(std::array<admission::StoredRow, 3>& rows, admission::RecordSection section) {
    return rows[static_cast<size_t>(section)];
}
} // namespace

SimulatedWorkstation::SimulatedWorkstation(const hospital::DatabaseSettings& settings, int number, QString admission)
    : m_connection(hospital::OpenHospitalConnection(settings, QStringLiteral("workstation-%1").arg(number))),
      m_number(number), m_admission(std::move(admission)) {}

SimulatedWorkstation::~SimulatedWorkstation() = default;

void SimulatedWorkstation::load() {
    const auto chosen = hospital::HospitalAdmission::read(*m_connection, m_admission);
    // A missing admission throws a database error before any section is read.
    if (!chosen) throw Error(ErrorNumber::Database, QStringLiteral("No admission ") + m_admission);
    m_hospitalNumber = chosen->HospitalNumber();
    // In the window's order: the history, the nurse profile, the first reading.
    for (const auto section : {admission::RecordSection::PatientHistory, admission::RecordSection::NurseProfile,
                               admission::RecordSection::VitalSigns})
        RowOf(m_loaded, section) = admission::ReadStoredRow(*m_connection, section, m_admission);
    audit::AppendOnItsOwn(*m_connection, {kEmployee, audit::Action::AdmissionViewed, m_admission, QString()});
}

void SimulatedWorkstation::save() {
    using admission::RecordSection;
    admission::SaveRequest request;
    request.admissionNumber = m_admission;
    request.employeeCode = kEmployee;
    request.hospitalNumber = m_hospitalNumber;
    for (int i = 0; i < admission::kRecordFieldCount; ++i) {
        const admission::RecordField& field = admission::RecordFields()[i];
        const admission::StoredRow& row = RowOf(m_loaded, field.section);
        auto& entry = request.fields[i];
        // A section without a stored row gives empty base values; mine equals base, so the field
        // is sent unchanged.
        entry.base = row.exists() ? admission::ComparableText(row.value(field.column)) : QString();
        entry.mine = entry.base;
    }
    ++m_round;
    // Function statics are initialised once, thread-safely, and shared by every workstation.
    static const int temperature = admission::FieldIndex(RecordSection::VitalSigns, QStringLiteral("Temperature"));
    static const int course = admission::FieldIndex(RecordSection::NurseProfile, QStringLiteral("CourseWard"));
    auto& typedTemperature = request.fields[temperature];
    // Toggles, so each save really changes the value: a base of 37.1 gives 37.2, and any other
    // base gives 37.1.
    typedTemperature.mine = typedTemperature.base == u"37.1" ? QStringLiteral("37.2") : QStringLiteral("37.1");
    typedTemperature.changed = true;
    auto& typedCourse = request.fields[course];
    // The round and workstation numbers make each save's text unique, e.g. round 3 at workstation
    // 2.
    typedCourse.mine = QStringLiteral("Stable; checked on round %1 at workstation %2").arg(m_round).arg(m_number);
    typedCourse.changed = true;
    request.saveToken = admission::NewSaveToken();
    // m_loaded is not refreshed, so every later save uses the bases that load read.
    admission::AdmissionWriter(*m_connection, std::move(request)).write();
}

} // namespace ward::bench
