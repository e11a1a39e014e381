#pragma once

#include "../admission/admissiontestkit.h"
#include "hospital/database/accounts.h"
#include "hospital/frmsignin.h"
#include "hospital/usersession.h"
#include "security/draftkeys.h"
#include "security/draftstore.h"
#include "startup/modpublic.h"
#include "startup/passwordaccepted.h"
#include "testsession.h"

#include <QTemporaryDir>
#include <memory>

namespace ward::test {

inline const QString kFirstNurse = QStringLiteral("N2001");
inline const QString kSecondNurse = QStringLiteral("N2002");
inline const QString kFirstPassword = QStringLiteral("first nurse's secret 1");
inline const QString kSecondPassword = QStringLiteral("second nurse's secret 2");

// Two employees with passwords on a hospital with one admission. Drafts and the log go to a
// temporary state folder; every accepted password makes its employee's draft key, as at start.
class TwoNurses {
public:
    explicit TwoNurses(TestHospital& hospital) : m_hospital(hospital) {
        qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
        hospital::Accounts accounts(hospital.connection());
        accounts.add(kFirstNurse, QStringLiteral("Maria Santos"), QStringLiteral("NS"), kFirstPassword);
        accounts.add(kSecondNurse, QStringLiteral("Pedro Reyes"), QStringLiteral("NS"), kSecondPassword);
        AddAdmission(hospital, AdmissionFixture{});
        PasswordAccepted::setListener([](const QString& code, const QString& password) {
            security::DraftKeys::derive(security::DraftStore().folder(), code, password);
        });
    }
    ~TwoNurses() {
        PasswordAccepted::setListener({});
        security::DraftKeys::forgetAll();
    }

    // Signs `code` in through the real sign-in window and makes it the program's session.
    bool signIn(const QString& code, const QString& password) {
        auto session = std::make_shared<hospital::UserSession>([this] { return m_hospital.settings(); });
        ScriptedModals modals([&](QDialog& dialog) {
            auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
            window.txtEmployeeCode->setText(code);
            window.txtPassword->setText(password);
            QTest::keyClick(window.txtPassword, Qt::Key_Return);
            return window.result();
        });
        session->ShowMain();
        modPublic::objCurrentUser = session;
        return session->Connected();
    }

    QString stateFolder() const { return m_state.path(); }

private:
    TestHospital& m_hospital;
    QTemporaryDir m_state;
};

} // namespace ward::test
