#include "admission/frmadmissionrecord.h"
#include "hospital/database/accounts.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/hospitalsettings.h"
#include "hospital/frmsignin.h"
#include "hospital/registercomponents.h"
#include "hospital/reportlogon.h"
#include "hospital/usersession.h"
#include "hospitalfixture.h"
#include "db/statement.h"
#include "base/error.h"
#include "startup/frmlog.h"
#include "startup/modpublic.h"
#include "testsession.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ward;
using namespace ward::test;

using Attempts = QList<QPair<QString, QString>>; // employee code, password

namespace {
// Keeps only the top-level widgets that are visible, so the end of startUpToClosing can require
// that the log window is the only one left open.
QList<QWidget*> visibleWindows() {
    QList<QWidget*> visible;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible()) visible << window;
    return visible;
}

const QString kPassword = u"correct horse 7"_qs;

// Types each attempt into the sign-in window and presses Enter; gives up with Esc when the last
// attempt was refused. Collects what the window said after each refused attempt.
class SignInScript {
public:
    explicit SignInScript(Attempts attempts) : m_attempts(std::move(attempts)) {}

    // Returns Accepted as soon as an Enter signs in, so a successful attempt adds nothing to
    // refusals. After every attempt is refused, or at once when the list is empty, Escape closes
    // the window and its result is returned.
    int operator()(QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
        window.show();
        // Read before anything is typed, so it tests the window's own setting rather than
        // something a later attempt changed.
        passwordHidden = window.txtPassword->echoMode() == QLineEdit::Password;
        for (const auto& [code, password] : m_attempts) {
            window.txtEmployeeCode->setText(code);
            window.txtPassword->setText(password);
            QTest::keyClick(window.txtPassword, Qt::Key_Return);
            if (window.result() == QDialog::Accepted) return QDialog::Accepted;
            refusals << window.lblMessage->text();
            // messageCut and passwordKeptAfterRefusal only go from false to true, so a single bad
            // refusal among several still fails the test.
            if (!messageShownWhole(window)) messageCut = true;
            if (!window.txtPassword->text().isEmpty()) passwordKeptAfterRefusal = true;
        }
        QTest::keyClick(&window, Qt::Key_Escape);
        return window.result();
    }

    // Once the window has laid itself out again: it is as tall as its layout needs at its width,
    // so no field or button is squeezed below its smallest height, and the message shows all its
    // lines between the password and the buttons.
    static bool messageShownWhole(const hospital::frmSignIn& window) {
        // Posted layout requests are delivered first so the geometries below reflect the new
        // message text; measured without them, they could still describe the layout from before
        // the message changed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QLabel* message = window.lblMessage;
        const QRect messageArea = message->geometry();
        const auto squeezed = [](const QWidget* widget) { return widget->height() < widget->minimumSizeHint().height(); };
        // Every condition must hold. The window is at least as tall as its layout needs at its
        // width, no input or button is below its smallest height, and the message has its full
        // height for its width and lies inside the window, below the password box and above the
        // sign-in button's top.
        return window.height() >= window.layout()->totalHeightForWidth(window.width()) &&
               !squeezed(window.txtEmployeeCode) && !squeezed(window.txtPassword) && !squeezed(window.cmdSignIn) &&
               window.rect().contains(messageArea) && message->height() >= message->heightForWidth(message->width()) &&
               messageArea.top() > window.txtPassword->geometry().bottom() &&
               messageArea.bottom() < window.cmdSignIn->mapTo(&window, QPoint(0, 0)).y();
    }

    // Results read by the tests after ShowMain returns.
    QStringList refusals;
    bool messageCut = false;
    bool passwordHidden = false;
    bool passwordKeptAfterRefusal = false;

private:
    Attempts m_attempts;
};
} // namespace

// The user/session component signs the employee in against the hospital's accounts.
class tst_UserSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signIn_data();
    void signIn();
    void enterInTheCodeBoxMovesToThePassword();
    void unreachableDatabaseIsTold();
    void databaseOfAnotherVersionIsRefusedBeforeTheWindow_data();
    void databaseOfAnotherVersionIsRefusedBeforeTheWindow();
    void signedOutSessionAnswersNothing();
    void startUpToClosing();

private:
    // Lives as long as the test object, so the HOME set in initTestCase points at an existing
    // folder for every test.
    QTemporaryDir m_home;
};

// The hospital settings this test writes go to a home of its own, never to the user's.
void tst_UserSession::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void tst_UserSession::signIn_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Attempts>("attempts");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("refused");

    // Every case runs on both backends; the refused column is how many generic refusal messages
    // the window must show.
    for (const auto& [backend, name] : {std::pair{Backend::SQLite, "sqlite"}, std::pair{Backend::PostgreSQL, "postgresql"}}) {
        QTest::addRow("%s right password", name) << backend << Attempts{{u"N2001"_qs, kPassword}} << true << 0;
        QTest::addRow("%s wrong password, then right", name)
            << backend << Attempts{{u"N2001"_qs, u"correct horse"_qs}, {u"N2001"_qs, kPassword}} << true << 1;
        QTest::addRow("%s unknown code, then right", name)
            << backend << Attempts{{u"N2999"_qs, kPassword}, {u"N2001"_qs, kPassword}} << true << 1;
        // Pedro Reyes's code with Maria Santos's password is refused once, then the script gives
        // up.
        QTest::addRow("%s password of another employee", name)
            << backend << Attempts{{u"N2002"_qs, kPassword}} << false << 1;
        QTest::addRow("%s letter case of the password counts", name)
            << backend << Attempts{{u"N2001"_qs, kPassword.toUpper()}} << false << 1;
        QTest::addRow("%s blanks around the code", name) << backend << Attempts{{u" N2001 "_qs, kPassword}} << true << 0;
        // With no attempts the script presses Escape straight away: no refusal, not signed in, and
        // the sign-in counts as cancelled.
        QTest::addRow("%s given up at once", name) << backend << Attempts{} << false << 0;
    }
}

void tst_UserSession::signIn() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(Attempts, attempts);
    QFETCH(bool, signedIn);
    QFETCH(int, refused);
    TestHospital hospital(backend);
    hospital::Accounts accounts(hospital.connection());
    accounts.add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    accounts.add(u"N2002"_qs, u"Pedro Reyes"_qs, u"NS"_qs, u"another secret"_qs);
    SignInScript script(attempts);
    // The sign-in dialog goes to the script; modals.shown() later proves it opened exactly once.
    ScriptedModals modals([&script](QDialog& dialog) { return script(dialog); });
    ScriptedMessageBoxes boxes;
    hospital::UserSession session([&hospital] { return hospital.settings(); });
    session.setPasswordDeptCode(u"NS"_qs);

    session.ShowMain();

    // The test server's role is a superuser: IT hears of it at every sign-in.
    if (signedIn && backend == Backend::PostgreSQL) {
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().constFirst().contains(u"a superuser"_qs) &&
                     boxes.texts().constFirst().contains(u"hospital-db grant"_qs),
                 qPrintable(boxes.texts().constFirst()));
    } else {
        QVERIFY(boxes.boxes().isEmpty());
    }

    QCOMPARE(modals.shown(), 1);
    QVERIFY(script.passwordHidden);
    // Builds a list holding `refused` copies of the generic message; for "wrong password, then
    // right" that is one copy.
    QCOMPARE(script.refusals, QStringList(refused, hospital::frmSignIn::kRefused));
    QVERIFY(!script.messageCut);
    QVERIFY(!script.passwordKeptAfterRefusal);
    QCOMPARE(session.Connected(), signedIn);
    // A session that was refused and then given up on counts as cancelled, not as failed.
    QCOMPARE(session.SignInCancelled(), !signedIn); // a refusal is no failure
    if (!signedIn) {
        // A session that is not signed in must throw rather than hand out a connection.
        QVERIFY_THROWS_EXCEPTION(Error, session.sqlconnection());
        return;
    }
    QCOMPARE(session.EmployeeCode(), u"N2001"_qs);
    QCOMPARE(session.employeename(), u"Maria Santos"_qs);
    QVERIFY(session.sqlconnection().isOpen());
    QCOMPARE(session.connectionstr(), session.sqlconnection().ConnectionString());
    QCOMPARE(session.ServerPassword(), hospital.settings().password);
    QCOMPARE(session.ServerName(), backend == Backend::SQLite ? hospital.settings().dataFolder : hospital.settings().host);
    // Only checked for a non-empty password, because every string contains the empty string.
    if (!hospital.settings().password.isEmpty()) QVERIFY(!session.connectionstr().contains(hospital.settings().password));
    QVERIFY(!session.connectionstr().contains(kPassword));
    // The session works on the hospital database it signed in to.
    Statement employees(session.sqlconnection(), u"SELECT count(*) FROM Build_File.tbEmployee"_qs);
    employees.exec();
    QVERIFY(employees.next());
    // Two accounts were added above, so the count proves the session opened this test's database.
    QCOMPARE(employees.value(0).toInt(), 2);

    // A report table logged on with what the session answers reaches the same database.
    hospital::DatabaseSettings sessionSettings = hospital.settings();
    // The location and password are cleared from the copied settings, so the report connection can
    // only reach the database through the server name, database and password the session answers.
    sessionSettings.dataFolder.clear();
    sessionSettings.host.clear();
    sessionSettings.databaseName.clear();
    sessionSettings.password.clear();
    const auto logon = hospital::LogonSettings(sessionSettings, session.ServerName(), session.Database(),
                                               hospital.settings().user, session.ServerPassword());
    const auto reportConnection = hospital::OpenHospitalConnection(logon, u"report-logon"_qs);
    Statement fromReport(*reportConnection, u"SELECT Name FROM Build_File.tbEmployee WHERE EmployeeCode = 'N2001'"_qs);
    fromReport.exec();
    QVERIFY(fromReport.next());
    QCOMPARE(fromReport.text(0), u"Maria Santos"_qs);
}

// Typed as a nurse types: the code, Enter, the password, Enter.
void tst_UserSession::enterInTheCodeBoxMovesToThePassword() {
    TestHospital hospital(Backend::SQLite);
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    QString messageAfterCode;
    bool passwordFocused = false;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
        QTest::keyClicks(window.txtEmployeeCode, u"N2001"_qs);
        // Enter in the code box must not attempt a sign-in with an empty password: the message
        // stays empty and focus moves to the password box.
        QTest::keyClick(window.txtEmployeeCode, Qt::Key_Return);
        messageAfterCode = window.lblMessage->text();
        passwordFocused = window.focusWidget() == window.txtPassword;
        QTest::keyClicks(window.txtPassword, kPassword);
        QTest::keyClick(window.txtPassword, Qt::Key_Return);
        return window.result();
    });
    hospital::UserSession session([&hospital] { return hospital.settings(); });

    session.ShowMain();

    QVERIFY(messageAfterCode.isEmpty());
    QVERIFY(passwordFocused);
    QVERIFY(session.Connected());
    QCOMPARE(session.EmployeeCode(), u"N2001"_qs);
}

// The message names the database with its whole path, however long, and the window grows to show it.
void tst_UserSession::unreachableDatabaseIsTold() {
    QTemporaryDir empty;
    hospital::DatabaseSettings nowhere;
    nowhere.backend = u"sqlite"_qs;
    // A folder that does not exist, with a long path, forces a long message that the window must
    // grow to show whole.
    nowhere.dataFolder = empty.filePath(u"ward records of the surgical wing/second floor/no such folder "_qs +
                                        QString(u"x"_qs).repeated(120));
    SignInScript script({{u"N2001"_qs, kPassword}});
    ScriptedModals modals([&script](QDialog& dialog) { return script(dialog); });
    hospital::UserSession session([&nowhere] { return nowhere; });

    session.ShowMain();

    QCOMPARE(script.refusals.size(), 1);
    QVERIFY(script.refusals.constFirst().contains(u"second floor"_qs));
    // The message names the database instead of using the generic refusal, and the session is not
    // marked cancelled, because the employee did not give up.
    QVERIFY(script.refusals.constFirst() != hospital::frmSignIn::kRefused);
    QVERIFY(!script.messageCut);
    QVERIFY(!session.Connected());
    QVERIFY(!session.SignInCancelled());
}

void tst_UserSession::databaseOfAnotherVersionIsRefusedBeforeTheWindow_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    // Version 1000 is above the schema the program expects; the "older" row removes every version
    // above 1.
    QTest::newRow("newer") << u"INSERT INTO Build_File.tbSchemaVersion (Version) VALUES (1000)"_qs
                           << u"This database was upgraded by a newer version of the program; install that version."_qs;
    QTest::newRow("older") << u"DELETE FROM Build_File.tbSchemaVersion WHERE Version > 1"_qs
                           << u"Run hospital-db init to upgrade the database."_qs;
}

void tst_UserSession::databaseOfAnotherVersionIsRefusedBeforeTheWindow() {
    QFETCH(QString, change);
    QFETCH(QString, told);
    TestHospital hospital(Backend::SQLite);
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    hospital.exec(change);
    SignInScript script({{u"N2001"_qs, kPassword}});
    ScriptedModals modals([&script](QDialog& dialog) { return script(dialog); });
    ScriptedMessageBoxes boxes;
    hospital::UserSession session([&hospital] { return hospital.settings(); });

    session.ShowMain();

    // The version is checked before the sign-in window: no dialog opens and only the message box
    // text is shown.
    QCOMPARE(modals.shown(), 0);
    QCOMPARE(boxes.texts(), QStringList{told});
    QVERIFY(!session.Connected());
    QVERIFY(!session.SignInCancelled());
}

void tst_UserSession::signedOutSessionAnswersNothing() {
    // Without ShowMain nothing has signed in, so each accessor throws instead of answering.
    hospital::UserSession session([] { return hospital::DatabaseSettings{}; });
    QVERIFY(!session.Connected());
    QVERIFY_THROWS_EXCEPTION(Error, session.EmployeeCode());
    QVERIFY_THROWS_EXCEPTION(Error, session.connectionstr());
    QVERIFY_THROWS_EXCEPTION(Error, session.sqlconnection());
}

// The program's start-up with the real components and the real main window, the hospital's
// settings naming a test database; then the main window closes while the log window is open.
void tst_UserSession::startUpToClosing() {
    QTemporaryDir runtime;
    // The runtime directory points at a temporary folder for the length of this test.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    TestHospital hospital(Backend::SQLite);
    AddKnownAdmissions(hospital);
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, kPassword);
    hospital::HospitalSettings::setDatabase(hospital.settings());
    hospital::RegisterComponents();
    SignInScript script({{u"N2001"_qs, kPassword}});
    ScriptedModals modals([&script](QDialog& dialog) { return script(dialog); });
    ScriptedMessageBoxes boxes;
    // Becomes null if the main window is deleted, so it can be compared with the window start-up
    // returns and deleted safely at the end.
    QPointer<admission::frmAdmissionRecord> window;

    // The factory keeps the created main window in `window` and returns it; start-up must show
    // that window and no other.
    QWidget* opened =
        modPublic::StartUp([&window] { return (window = new admission::frmAdmissionRecord).data(); }, u"NS"_qs)
            .mainWindow;

    QVERIFY(opened);
    QCOMPARE(opened, window.data());
    QVERIFY(opened->isVisible());
    QCOMPARE(opened->windowTitle(), u"Visual TAVELO - Admission Record (History & P.E. Entry)"_qs);
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(modPublic::objCurrentUser->EmployeeCode(), u"N2001"_qs);
    // The connection start-up leaves behind uses a 120-second command timeout.
    QCOMPARE(modPublic::Connection().commandTimeout(), 120);
    // Admission A100 comes from AddKnownAdmissions and must be reachable through the patient
    // search start-up created.
    QVERIFY(modPublic::objPatientSearch->ValidateAdmission(u"A100"_qs));
    QCOMPARE(modPublic::objPatientSearch->Admission().Patient().lastname(), u"Dela Cruz"_qs);

    // The program ends when no window of it is visible any more.
    QVERIFY(qApp->quitOnLastWindowClosed());
    // Writing a log line opens the log window, which must outlive the main window.
    modPublic::WriteLog(u"12/01/2026 A100 Dela Cruz, Juan"_qs, false);
    // Closing the main window signs out and drops the patient search, leaving only the log window
    // visible.
    QVERIFY(window->close());
    QVERIFY(!modPublic::objCurrentUser);
    QVERIFY(!modPublic::objPatientSearch);
    QCOMPARE(visibleWindows(), QList<QWidget*>{frmLog::current()});
    QVERIFY(frmLog::current()->close());
    QVERIFY(visibleWindows().isEmpty());

    // The window, the single-copy lock and the registered components are released so they do not
    // carry into later tests.
    delete window;
    modPublic::ReleaseSingleCopyLock();
    ComponentRegistry::clear();
}

QTEST_MAIN(tst_UserSession)
#include "tst_usersession.moc"
