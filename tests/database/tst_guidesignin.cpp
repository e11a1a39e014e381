// The end of the user guide's PostgreSQL steps, run by guide-postgresql.sh once it has followed
// them on a fresh server: a workstation with nothing but the system's settings file and the
// program role's password signs in through the real sign-in window, encrypted and as the
// program's own role, without a warning; IT's account, which runs as the owner, is warned.

#include "base/error.h"
#include "db/statement.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/frmsignin.h"
#include "hospital/usersession.h"
#include "testsession.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace ward;

class TestGuideSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void workstationSignsInAsTheProgramRole();
    void ownerIsWarned();

private:
    // Signs in with the guide's employee through the sign-in window; the boxes shown meanwhile.
    QStringList signIn(hospital::UserSession& session);
};

void TestGuideSignIn::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WARD_GUIDE_EMPLOYEE"), "run by guide-postgresql.sh after the guide's steps");
}

QStringList TestGuideSignIn::signIn(hospital::UserSession& session) {
    test::ScriptedModals modals([](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
        window.show();
        window.txtEmployeeCode->setText(qEnvironmentVariable("WARD_GUIDE_EMPLOYEE"));
        window.txtPassword->setText(qEnvironmentVariable("WARD_GUIDE_EMPLOYEE_PASSWORD"));
        QTest::keyClick(window.txtPassword, Qt::Key_Return);
        if (window.result() != QDialog::Accepted) {
            qWarning("Sign-in refused: %s", qPrintable(window.lblMessage->text()));
            QTest::keyClick(&window, Qt::Key_Escape);
        }
        return window.result();
    });
    test::ScriptedMessageBoxes boxes;
    session.ShowMain();
    return boxes.texts();
}

void TestGuideSignIn::workstationSignsInAsTheProgramRole() {
    hospital::UserSession session;
    const QStringList boxes = signIn(session);
    QVERIFY(session.Connected());
    QCOMPARE(session.employeename(), u"Ana Reyes"_qs);
    QCOMPARE(boxes, QStringList());
    Statement who(session.sqlconnection(), u"SELECT current_user, (SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid())"_qs);
    who.exec();
    QVERIFY(who.next());
    QCOMPARE(who.text(0), u"ward"_qs);
    QCOMPARE(who.text(1), u"true"_qs);
    // The program's role may add to the audit trail but never change it.
    QVERIFY_THROWS_EXCEPTION(Error, Statement(session.sqlconnection(), u"DELETE FROM Audit.tbAuditTrail"_qs).exec());
}

void TestGuideSignIn::ownerIsWarned() {
    qputenv("XDG_CONFIG_HOME", qgetenv("WARD_GUIDE_IT_CONFIG"));
    qputenv("HOSPITAL_DB_PASSWORD", qgetenv("WARD_GUIDE_OWNER_PASSWORD"));
    hospital::UserSession session;
    const QStringList boxes = signIn(session);
    QVERIFY(session.Connected());
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.constFirst().contains(u"\"hospital_owner\", which owns the audit trail"_qs), qPrintable(boxes.constFirst()));
}

QTEST_MAIN(TestGuideSignIn)
#include "tst_guidesignin.moc"
