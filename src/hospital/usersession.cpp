#include "hospital/usersession.h"

#include "base/error.h"
#include "hospital/database/accounts.h"
#include "hospital/database/employeecode.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/programrole.h"
#include "hospital/database/schemaversion.h"
#include "hospital/database/signinguard.h"
#include "hospital/frmsignin.h"
#include "startup/errorlog.h"
#include "startup/messagebox.h"
#include "startup/modalwindows.h"
#include "startup/passwordaccepted.h"

#include <QAtomicInt>

namespace ward::hospital {

namespace {
QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("hospital-session-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}
} // namespace

UserSession::UserSession(SettingsSource settings) : m_settingsSource(std::move(settings)) {}
UserSession::~UserSession() {
    if (!m_employeeCode.isEmpty()) ErrorLog::setSignedIn(QString(), QString());
}

void UserSession::ShowMain() {
    m_employeeCode.clear();
    m_employeeName.clear();
    ErrorLog::setSignedIn(QString(), QString());
    if (!openBeforeSignIn()) return;
    bool failed = false;
    frmSignIn window(
        [this, &failed](const QString& code, const QString& password) {
            try {
                return verify(code, password);
            } catch (...) {
                failed = true;
                throw;
            }
        },
        m_departmentCode);
    const bool accepted = ShowModal(window) == QDialog::Accepted;
    m_cancelled = !accepted && !failed;
    if (accepted && !m_verifiedCode.isEmpty()) {
        m_employeeCode = m_verifiedCode;
        m_employeeName = Accounts(*m_connection).nameOf(m_employeeCode);
        ErrorLog::setSignedIn(m_employeeCode, m_settings.password);
        warnOfExcessRights();
        return;
    }
    m_connection.reset();
}

// A database of another schema version is refused before anyone types a password. One that
// cannot be reached now is tried again at the first sign-in, whose window says why it failed.
bool UserSession::openBeforeSignIn() {
    try {
        m_settings = m_settingsSource();
        m_connection = OpenHospitalConnection(m_settings, nextConnectionName());
        return true;
    } catch (const Error& error) {
        m_connection.reset();
        if (error.number() != ErrorNumber::SchemaVersion) return true;
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Critical); // the box goes into the log too
        return false;
    }
}

// Told at every sign-in, and logged with the box, until IT gives the program a role of its own.
void UserSession::warnOfExcessRights() {
    const QString warning = ExcessRightsWarning(*m_connection);
    if (!warning.isEmpty()) MsgBox(warning, MsgButtons::Ok, MsgIcon::Exclamation);
}

// The connection is opened on the first try and kept for the retries and the session. A code
// that must wait or is locked is refused with the reason.
bool UserSession::verify(const QString& employeeCode, const QString& password) {
    if (!m_connection) {
        m_settings = m_settingsSource();
        m_connection = OpenHospitalConnection(m_settings, nextConnectionName());
    }
    const SignInGuard::Answer answer = SignInGuard(*m_connection).attempt(employeeCode, password);
    m_verifiedCode = answer.employeeCode;
    if (answer.outcome == SignInGuard::Outcome::SignedIn) {
        PasswordAccepted::tell(answer.employeeCode, password);
        return true;
    }
    // A code nobody carries may be a password typed into the wrong box: it is not written down.
    if (Accounts(*m_connection).nameOf(employeeCode).isEmpty())
        ErrorLog::write(QStringLiteral("Sign-in refused: unknown employee code."), QString());
    else
        ErrorLog::write(answer.outcome == SignInGuard::Outcome::Refused
                            ? QStringLiteral("Sign-in refused: wrong password.")
                            : QStringLiteral("Sign-in refused: too many failed sign-ins."),
                        CanonicalEmployeeCode(employeeCode));
    if (answer.outcome == SignInGuard::Outcome::Waiting || answer.outcome == SignInGuard::Outcome::Locked)
        throw Error(ErrorNumber::Internal, SignInGuard::Explanation(answer));
    return false;
}

// The lock window's sign-in goes through the same check, so its failed tries count with the
// sign-in window's.
bool UserSession::SignInAgain(const QString& employeeCode, const QString& password) {
    if (!m_connection || !verify(employeeCode, password)) return false;
    // The account's own code, however it was typed, so the lock knows the same employee again.
    m_employeeCode = m_verifiedCode;
    m_employeeName = Accounts(*m_connection).nameOf(m_employeeCode);
    ErrorLog::setSignedIn(m_employeeCode, m_settings.password);
    return true;
}

bool UserSession::Connected() const {
    return m_connection && !m_employeeCode.isEmpty() && m_connection->isOpen();
}

void UserSession::requireSignedIn() const {
    if (!Connected())
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("No employee is signed in."));
}

DbConnection& UserSession::sqlconnection() {
    requireSignedIn();
    return *m_connection;
}

QString UserSession::connectionstr() const {
    requireSignedIn();
    return m_connection->ConnectionString();
}

QString UserSession::EmployeeCode() const {
    requireSignedIn();
    return m_employeeCode;
}

QString UserSession::employeename() const {
    requireSignedIn();
    return m_employeeName;
}

// For the file-based database the "server" is its data folder.
QString UserSession::ServerName() const {
    requireSignedIn();
    return m_settings.backend == QLatin1String("sqlite") ? m_settings.dataFolder : m_settings.host;
}

QString UserSession::Database() const {
    requireSignedIn();
    return m_settings.databaseName;
}

QString UserSession::ServerPassword() const {
    requireSignedIn();
    return m_settings.password;
}

QString UserSession::CompanyName() const { return HospitalSettings::companyName(); }
QString UserSession::CompanyAddress() const { return HospitalSettings::companyAddress(); }

} // namespace ward::hospital
