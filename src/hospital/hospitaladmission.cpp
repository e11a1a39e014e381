/*
 * Reads one admission row by admission number, joined to the patient master, the ward history, the
 * postal-code address and the code tables. It serves the row through the RoomObject, HistoryObject
 * and PatientObject interfaces. read copies the row into a hash keyed by lower-cased column name.
 * Each part object holds a reference back to its HospitalAdmission and reads values through
 * required, which throws on null, or through firstPresent, which returns the first non-null of
 * several aliases. The parts are created in the constructor and owned by the admission.
 */
#include "hospital/hospitaladmission.h"

#include "base/error.h"
#include "db/statement.h"
#include "startup/text.h"

#include <QSqlRecord>
#include <QStringList>

namespace ward::hospital {

namespace {

// Civil status, nationality and religion are codes on the admission with their descriptions in
// Build_File; the address is the patient's street and barangay with the town and province of the
// postal code.
const QString kAdmissionSelect = QStringLiteral(
    "SELECT a.IDNum AS idnumber, a.HospNum AS hospitalnumber, a.Age AS age, a.RoomID AS roomid,"
    " a.AdmDiagnosis AS admittingdiagnosis, a.ChiefComplaint AS admittingcomplaint,"
    " h.AdmDiagnosis AS historydiagnosis, h.ChiefComplaint AS historycomplaint,"
    " h.AdmImpression AS historyimpression, h.CourseWard AS historycourseward,"
    " m.LastName AS lastname, m.FirstName AS firstname, m.MiddleName AS middlename,"
    " m.HouseStreet AS housestreet, m.Barangay AS barangay, z.Town AS town, z.Province AS province,"
    " c.Description AS civilstatus, n.Description AS nationality, r.Description AS religion"
    " FROM Patient_Data.tbPatient a"
    " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum"
    " LEFT JOIN Patient_Data.tbPatientHistory h ON h.IDNum = a.IDNum"
    " LEFT JOIN Build_File.tbCoAddress z ON z.ZipCode = m.ZipCode"
    " LEFT JOIN Build_File.tbCivilStatus c ON c.Code = a.CivilStatusCode"
    " LEFT JOIN Build_File.tbNationality n ON n.Code = a.NationalityCode"
    " LEFT JOIN Build_File.tbReligion r ON r.Code = a.ReligionCode"
    " WHERE a.IDNum = :idnum");

// Reads a description from a joined code table. A code with no matching row comes through the LEFT
// JOIN as null, so required throws.
class CodedDescription final : public DescriptionObject {
public:
    CodedDescription(const HospitalAdmission& admission, QString alias) : m_admission(admission), m_alias(std::move(alias)) {}
    QString Description() const override { return m_admission.required(m_alias); }

private:
    const HospitalAdmission& m_admission;
    QString m_alias;
};

class PatientAddress final : public AddressObject {
public:
    explicit PatientAddress(const HospitalAdmission& admission) : m_admission(admission) {}
    QString CompleteAddress() const override {
        QStringList parts;
        // Each part is read with firstPresent, so a missing one is skipped instead of throwing.
        // Parts that are empty after TrimSpaces are left out.
        for (const char* alias : {"housestreet", "barangay", "town", "province"}) {
            const QString part = TrimSpaces(m_admission.firstPresent({alias}));
            if (!part.isEmpty()) parts << part;
        }
        // With no usable part, required throws if housestreet is null. If housestreet is only
        // blank, its raw value is returned, so "  " comes back unchanged.
        if (parts.isEmpty()) return m_admission.required(QStringLiteral("housestreet"));
        // A street "12 Main St", a null barangay, town "North" and province "East" give "12 Main
        // St, North, East".
        return parts.join(QStringLiteral(", "));
    }

private:
    const HospitalAdmission& m_admission;
};

} // namespace

class HospitalAdmission::RoomPart final : public RoomObject {
public:
    explicit RoomPart(const HospitalAdmission& admission) : m_admission(admission) {}
    // Throws when the admission has no room recorded.
    QString RoomID() const override { return m_admission.required(QStringLiteral("roomid")); }

private:
    const HospitalAdmission& m_admission;
};

// The ward's own record (tbPatientHistory) when it has one, else what the admitting clerk wrote.
class HospitalAdmission::HistoryPart final : public HistoryObject {
public:
    explicit HistoryPart(const HospitalAdmission& admission) : m_admission(admission) {}
    QString AdmittingDiagnosis() const override {
        // The history columns are null when tbPatientHistory has no row for the admission, and the
        // admitting clerk's columns are used then.
        return m_admission.firstPresent({"historydiagnosis", "admittingdiagnosis"});
    }
    QString ChiefComplaint() const override { return m_admission.firstPresent({"historycomplaint", "admittingcomplaint"}); }
    // No fallback here: without a history row these give an empty string instead of throwing.
    QString AdmittingImpression() const override { return m_admission.firstPresent({"historyimpression"}); }
    QString CourseWard() const override { return m_admission.firstPresent({"historycourseward"}); }

private:
    const HospitalAdmission& m_admission;
};

class HospitalAdmission::PatientPart final : public PatientObject {
public:
    explicit PatientPart(const HospitalAdmission& admission)
        : m_admission(admission), m_civilStatus(admission, QStringLiteral("civilstatus")),
          m_nationality(admission, QStringLiteral("nationality")), m_religion(admission, QStringLiteral("religion")),
          m_address(admission) {}
    // Name parts use required, so a null name throws; so does a missing tbMaster row, which makes
    // every name column null.
    QString lastname() const override { return m_admission.required(QStringLiteral("lastname")); }
    QString FirstName() const override { return m_admission.required(QStringLiteral("firstname")); }
    QString MiddleName() const override { return m_admission.required(QStringLiteral("middlename")); }
    const DescriptionObject& CivilStatus() const override { return m_civilStatus; }
    const DescriptionObject& Nationality() const override { return m_nationality; }
    const DescriptionObject& Religion() const override { return m_religion; }
    const AddressObject& Address() const override { return m_address; }

private:
    const HospitalAdmission& m_admission;
    CodedDescription m_civilStatus;
    CodedDescription m_nationality;
    CodedDescription m_religion;
    PatientAddress m_address;
};

QString HospitalAdmission::SelectStatement() { return kAdmissionSelect; }

std::unique_ptr<HospitalAdmission> HospitalAdmission::read(const DbConnection& connection, const QString& admissionNumber) {
    // The admission number is bound as the :idnum parameter, never spliced into the SQL text.
    Statement statement(connection, SelectStatement());
    statement.bind(QStringLiteral(":idnum"), admissionNumber).exec();
    // An unknown admission number gives null rather than an error; only the first row found is
    // used.
    if (!statement.next()) return nullptr;
    QVariantHash values;
    const QSqlRecord record = statement.record();
    for (int column = 0; column < record.count(); ++column)
        values.insert(record.fieldName(column).toLower(), statement.value(column));
    return std::make_unique<HospitalAdmission>(std::move(values));
}

// Each part keeps a reference to this object and is owned by it, so a part is destroyed with its
// admission.
HospitalAdmission::HospitalAdmission(QVariantHash values)
    : m_values(std::move(values)), m_room(std::make_unique<RoomPart>(*this)), m_history(std::make_unique<HistoryPart>(*this)),
      m_patient(std::make_unique<PatientPart>(*this)) {}

// Defaulted here, where RoomPart, HistoryPart and PatientPart are complete types, so their
// unique_ptr owners can delete them.
HospitalAdmission::~HospitalAdmission() = default;

QString HospitalAdmission::IDNumber() const { return required(QStringLiteral("idnumber")); }
QString HospitalAdmission::HospitalNumber() const { return required(QStringLiteral("hospitalnumber")); }
QString HospitalAdmission::Age() const { return required(QStringLiteral("age")); }
const RoomObject& HospitalAdmission::Room() const { return *m_room; }
const HistoryObject& HospitalAdmission::History() const { return *m_history; }
const PatientObject& HospitalAdmission::Patient() const { return *m_patient; }

QString HospitalAdmission::required(const QString& alias) const {
    const QVariant value = m_values.value(alias);
    // An alias missing from the hash also reads as a null QVariant, so it throws the same error as
    // a null column.
    if (value.isNull()) throw Error(ErrorNumber::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    return value.toString();
}

QString HospitalAdmission::firstPresent(std::initializer_list<const char*> aliases) const {
    for (const char* alias : aliases) {
        const QVariant value = m_values.value(QString::fromLatin1(alias));
        // Only null is skipped: an empty string counts as present and ends the search.
        if (!value.isNull()) return value.toString();
    }
    // When every alias is null, the result is an empty string, not an error.
    return QString(u""_qs);
}

} // namespace ward::hospital
