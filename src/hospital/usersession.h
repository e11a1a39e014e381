#pragma once

#include "hospital/database/hospitalsettings.h"
#include "startup/components.h"

#include <functional>
#include <memory>

namespace ward::hospital {

// The user/session component ("Tavelo_User.clscurrentuser"): signs the employee in against the
// hospital's accounts and owns the session's one database connection.
class UserSession : public UserSessionComponent {
public:
    using SettingsSource = std::function<DatabaseSettings()>;
    explicit UserSession(SettingsSource settings = &HospitalSettings::database);
    ~UserSession() override;

    void setPasswordDeptCode(const QString& departmentCode) override { m_departmentCode = departmentCode; }
    // Shows the sign-in window; returns when the employee has signed in or given up.
    void ShowMain() override;
    bool SignInAgain(const QString& employeeCode, const QString& password) override;
    bool Connected() const override;
    bool SignInCancelled() const override { return m_cancelled; }
    DbConnection& sqlconnection() override;
    QString connectionstr() const override;
    QString EmployeeCode() const override;
    QString employeename() const override;
    QString ServerName() const override;
    QString Database() const override;
    QString ServerPassword() const override;
    QString CompanyName() const override;
    QString CompanyAddress() const override;

private:
    bool openBeforeSignIn();
    bool verify(const QString& employeeCode, const QString& password);
    void warnOfExcessRights();
    void requireSignedIn() const;

    SettingsSource m_settingsSource;
    DatabaseSettings m_settings;
    QString m_departmentCode;
    std::unique_ptr<DbConnection> m_connection;
    QString m_verifiedCode; // the account's code of the last password check that signed in
    QString m_employeeCode;
    QString m_employeeName;
    bool m_cancelled = false;
};

} // namespace ward::hospital
