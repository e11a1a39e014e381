/*
 * Declares a user component that reports itself already signed in. Its connection, connection
 * string, database name, password and server name all come from the TestHospital. Its employee
 * name, company name and company address are fixed texts.
 */
#pragma once

#include "startup/components.h"
#include "testhospital.h"

namespace ward::test {

// A user/session component already signed in on a TestHospital's connection.
class TestUser : public UserSessionComponent {
public:
    TestUser(TestHospital& hospital, QString employeeCode);

    // The department code is only stored, for departmentCode() to return.
    void setPasswordDeptCode(const QString& departmentCode) override { m_departmentCode = departmentCode; }
    void ShowMain() override {}
    // The test employee has no password; tests of the lock window sign in through the real session.
    bool SignInAgain(const QString&, const QString&) override { return false; }
    bool Connected() const override { return true; }
    bool SignInCancelled() const override { return false; }
    // Each call hands back the hospital's main connection, not a new one.
    DbConnection& sqlconnection() override { return m_hospital.connection(); }
    QString connectionstr() const override { return m_hospital.connection().ConnectionString(); }
    QString EmployeeCode() const override { return m_employeeCode; }
    QString employeename() const override { return QStringLiteral("Nurse Test"); }
    QString ServerName() const override;
    QString Database() const override { return m_hospital.settings().databaseName; }
    QString ServerPassword() const override { return m_hospital.settings().password; }
    QString CompanyName() const override { return QStringLiteral("Test General Hospital"); }
    QString CompanyAddress() const override { return QStringLiteral("1 Test Street, Testville"); }

    const QString& departmentCode() const { return m_departmentCode; }

private:
    // A reference, so the TestHospital must outlive this user.
    TestHospital& m_hospital;
    QString m_employeeCode;
    QString m_departmentCode;
};

} // namespace ward::test
