#pragma once

#include "db/connection.h"

#include <QString>
#include <functional>
#include <memory>

class QAbstractItemView;
class QPainter;
class QRect;

namespace ward {

// The hospital system's in-house components, as this program calls them. Each member reads its
// answer anew at every call; a member that has no value (a NULL column behind it, say) throws
// ward::Error, so that the calling window's own error rule applies.

class Component {
public:
    virtual ~Component() = default;
};

class DescriptionObject {
public:
    virtual ~DescriptionObject() = default;
    virtual QString Description() const = 0;
};

class AddressObject {
public:
    virtual ~AddressObject() = default;
    virtual QString CompleteAddress() const = 0;
};

class RoomObject {
public:
    virtual ~RoomObject() = default;
    virtual QString RoomID() const = 0;
};

class HistoryObject {
public:
    virtual ~HistoryObject() = default;
    virtual QString AdmittingDiagnosis() const = 0;
    virtual QString ChiefComplaint() const = 0;
    virtual QString AdmittingImpression() const = 0;
    virtual QString CourseWard() const = 0;
};

class PatientObject {
public:
    virtual ~PatientObject() = default;
    virtual QString lastname() const = 0;
    virtual QString FirstName() const = 0;
    virtual QString MiddleName() const = 0;
    virtual const DescriptionObject& CivilStatus() const = 0;
    virtual const DescriptionObject& Nationality() const = 0;
    virtual const DescriptionObject& Religion() const = 0;
    virtual const AddressObject& Address() const = 0;
};

class AdmissionObject {
public:
    virtual ~AdmissionObject() = default;
    virtual QString IDNumber() const = 0;
    virtual QString HospitalNumber() const = 0;
    virtual QString Age() const = 0;
    virtual const RoomObject& Room() const = 0;
    virtual const HistoryObject& History() const = 0;
    virtual const PatientObject& Patient() const = 0;
};

// "Tavelo_User.clscurrentuser": signs the user in and owns the session's database connection.
class UserSessionComponent : public Component {
public:
    virtual void setPasswordDeptCode(const QString& departmentCode) = 0;
    virtual void ShowMain() = 0;
    // At a locked workstation: checks the password as the sign-in does (the same count of failed
    // tries) and, when it is right, makes `employeeCode` the signed-in employee of this session.
    // Throws ward::Error when the code must wait or is locked.
    virtual bool SignInAgain(const QString& employeeCode, const QString& password) = 0;
    virtual bool Connected() const = 0;
    // True when the user closed the sign-in without signing in and nothing failed on the way
    // (the database could be reached): the program then ends as the user asked, not as a failure.
    virtual bool SignInCancelled() const = 0;
    virtual DbConnection& sqlconnection() = 0;
    virtual QString connectionstr() const = 0; // never holds the password
    virtual QString EmployeeCode() const = 0;
    virtual QString employeename() const = 0;
    virtual QString ServerName() const = 0;
    virtual QString Database() const = 0;
    virtual QString ServerPassword() const = 0;
    virtual QString CompanyName() const = 0;
    virtual QString CompanyAddress() const = 0;
};

// "TaveloSearch.clsPatientSearch": finds the admission the user asks for.
class PatientSearchComponent : public Component {
public:
    virtual bool InitConnection(const QString& connectionString, const QString& second) = 0;
    // True when Admission() now designates an admission to load. An empty text lets the user search.
    virtual bool ValidateAdmission(const QString& admissionNumber) = 0;
    virtual const AdmissionObject& Admission() const = 0; // throws when there is none
};

// "VodiroRevarov.clspatient": start-up opens it once; nothing it answers is used.
class AdmissionOpener {
public:
    virtual ~AdmissionOpener() = default;
    virtual void openadmission(const QString& admissionNumber) = 0;
};

class PatientComponent : public Component {
public:
    virtual void OpenConnection(const QString& connectionString) = 0;
    virtual AdmissionOpener& clsadmission() = 0;
};

// Paints a page of a printout of its own into `page` (device coordinates; the page's foot stays free).
using PagePainter = std::function<void(QPainter& painter, const QRect& page)>;

// "TAVELOClasses.clstavelo": common classes; prints grids for the signed-in user.
class CommonClassesComponent : public Component {
public:
    virtual void SetTaveloUser(UserSessionComponent& user) = 0;
    // Prints the grid's rows under the title. A `firstPage` painter, when given, fills the first
    // page before the grid's pages. A grid without rows prints `noRows` under its column headers.
    virtual void PrintGrid(const QString& title, QAbstractItemView& grid, const PagePainter& firstPage,
                           const QString& noRows) = 0;
};

namespace ProgId {
inline const QString CurrentUser = QStringLiteral("Tavelo_User.clscurrentuser");
inline const QString PatientSearch = QStringLiteral("TaveloSearch.clsPatientSearch");
inline const QString Patient = QStringLiteral("VodiroRevarov.clspatient");
inline const QString CommonClasses = QStringLiteral("TAVELOClasses.clstavelo");
} // namespace ProgId

// Components are created by their ProgID. A ProgID that nobody registered fails like an
// unregistered component (ErrorNumber::CannotCreateObject). Start-up registers the real ones;
// tests register fakes.
class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;
    static void registerFactory(const QString& progId, Factory factory);
    static void unregister(const QString& progId);
    static void clear();
    static std::shared_ptr<Component> create(const QString& progId);

    template <class T> static std::shared_ptr<T> createAs(const QString& progId) {
        auto made = std::dynamic_pointer_cast<T>(create(progId));
        if (!made) throwWrongInterface(progId);
        return made;
    }

private:
    [[noreturn]] static void throwWrongInterface(const QString& progId);
};

} // namespace ward
