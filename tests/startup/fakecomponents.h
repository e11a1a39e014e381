/*
 * Fake startup components for tests, each writing its creation, its release and most calls it
 * receives into the `calls` journal of one ComponentScript, whose other fields decide the fakes'
 * answers. RegisterFakes installs factories that capture the script by reference, so every fake
 * made later shares that one journal and the script must outlive all of them. Tests set the
 * script's flags and `connection` first, run the startup code, then compare `calls` with the order
 * they expect.
 */
#pragma once

#include "base/error.h"
#include "startup/components.h"

#include <QStringList>

namespace ward::test {

// Fake components that write every call they receive, in order, into one shared journal.
struct ComponentScript {
    // Each fake appends one entry from its constructor, from its destructor where it has one, and
    // from the overridden calls that log, so the list shows the order across all components.
    QStringList calls;
    // Returned by FakeUser::Connected, which also logs "Connected" each time it is asked.
    bool signInCompletes = true;
    bool signInCancelled = false; // answered by SignInCancelled when the sign-in did not complete
    // Returned by FakeSearch::InitConnection after that call has been logged.
    bool searchReady = true;
    // When true, FakeClasses::SetTaveloUser throws Error 440 after logging the call.
    bool setUserFails = false;
    // Must point to a live connection before sqlconnection or InitConnection is called, since both
    // dereference it without a check.
    DbConnection* connection = nullptr;
};

class FakeUser : public UserSessionComponent {
public:
    explicit FakeUser(ComponentScript& script) : m_script(script) { m_script.calls << QStringLiteral("create user"); }
    ~FakeUser() override { m_script.calls << QStringLiteral("release user"); }

    void setPasswordDeptCode(const QString& code) override { m_script.calls << QStringLiteral("PasswordDeptCode ") + code; }
    void ShowMain() override { m_script.calls << QStringLiteral("ShowMain"); }
    // Re-signing in always fails and leaves no entry in the journal.
    bool SignInAgain(const QString&, const QString&) override { return false; }
    bool Connected() const override {
        m_script.calls << QStringLiteral("Connected");
        return m_script.signInCompletes;
    }
    bool SignInCancelled() const override { return m_script.signInCancelled; }
    DbConnection& sqlconnection() override { return *m_script.connection; }
    QString connectionstr() const override { return QStringLiteral("fake connection text"); }
    QString EmployeeCode() const override { return QStringLiteral("N7"); }
    QString employeename() const override { return QStringLiteral("Fake Nurse"); }
    QString ServerName() const override { return {}; }
    QString Database() const override { return {}; }
    QString ServerPassword() const override { return {}; }
    QString CompanyName() const override { return {}; }
    QString CompanyAddress() const override { return {}; }

private:
    // Held by reference because the destructor writes "release user", so the script has to outlive
    // the fake.
    ComponentScript& m_script;
};

class FakeSearch : public PatientSearchComponent {
public:
    explicit FakeSearch(ComponentScript& script) : m_script(script) { m_script.calls << QStringLiteral("create search"); }
    ~FakeSearch() override { m_script.calls << QStringLiteral("release search"); }

    // Notes how the session connection was set up when the search received it.
    bool InitConnection(const QString& text, const QString& second) override {
        // The first arg fills %1 and %2 and each later arg fills the lowest marker left; text
        // "abc", second "def", timeout 30 and cursor 3 give "InitConnection abc|def timeout 30
        // cursor 3".
        m_script.calls << QStringLiteral("InitConnection %1|%2 timeout %3 cursor %4")
                              .arg(text, second)
                              .arg(m_script.connection->commandTimeout())
                              .arg(m_script.connection->cursorLocation());
        return m_script.searchReady;
    }
    bool ValidateAdmission(const QString&) override { return false; }
    const AdmissionObject& Admission() const override {
        // No admission is ever held, so any code that reads one ends in an ObjectVariableNotSet
        // error.
        throw Error(ErrorNumber::ObjectVariableNotSet, QStringLiteral("no admission"));
    }

private:
    ComponentScript& m_script;
};

// The fake is privately its own AdmissionOpener, so calls through clsadmission land in this same
// journal.
class FakePatient : public PatientComponent, private AdmissionOpener {
public:
    explicit FakePatient(ComponentScript& script) : m_script(script) { m_script.calls << QStringLiteral("create patient"); }
    ~FakePatient() override { m_script.calls << QStringLiteral("release patient"); }

    void OpenConnection(const QString& text) override { m_script.calls << QStringLiteral("OpenConnection ") + text; }
    AdmissionOpener& clsadmission() override { return *this; }

private:
    void openadmission(const QString& number) override { m_script.calls << QStringLiteral("openadmission ") + number; }
    ComponentScript& m_script;
};

class FakeClasses : public CommonClassesComponent {
public:
    // There is no destructor override, so the journal never shows a release for the classes
    // component.
    explicit FakeClasses(ComponentScript& script) : m_script(script) { m_script.calls << QStringLiteral("create classes"); }

    void SetTaveloUser(UserSessionComponent& user) override {
        // Logged before the throw, so the journal records the attempt even when setUserFails makes
        // it fail.
        m_script.calls << QStringLiteral("SetTaveloUser ") + user.EmployeeCode();
        if (m_script.setUserFails) throw Error(440, QStringLiteral("The user is not known here."));
    }
    void PrintGrid(const QString&, QAbstractItemView&, const PagePainter&, const QString&) override {}

private:
    ComponentScript& m_script;
};

// Registers the four fakes above on `script`.
inline void RegisterFakes(ComponentScript& script) {
    // Each factory call builds a new fake, which logs its own "create" entry; the lambdas keep
    // only a reference to `script`.
    ComponentRegistry::registerFactory(ProgId::CurrentUser, [&script] { return std::make_shared<FakeUser>(script); });
    ComponentRegistry::registerFactory(ProgId::PatientSearch, [&script] { return std::make_shared<FakeSearch>(script); });
    ComponentRegistry::registerFactory(ProgId::Patient, [&script] { return std::make_shared<FakePatient>(script); });
    ComponentRegistry::registerFactory(ProgId::CommonClasses, [&script] { return std::make_shared<FakeClasses>(script); });
}

} // namespace ward::test
