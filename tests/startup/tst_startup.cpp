#include "fakecomponents.h"
#include "startup/frmlog.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "startup/singlecopy.h"
#include "testhospital.h"
#include "testsession.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace ward;
using namespace ward::test;

// Start-up, InitClasses and ReleaseSession driven through fake components that journal their calls.
class tst_StartUp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpPaths_data();
    void startUpPaths();
    void secondCopyShowsOnlyItsMessage();
    void runningCopyKeepsOthersOut();
    void closedMainWindowFreesTheNextStart();
    void unregisteredComponentEndsStartUp();
    void lockOfAnEndedCopyIsTakenOver();
    void lockOfALongRunningCopyHolds();

    void initClassesWorksOnce();
    void initClassesReportsFailureAndTriesAgain_data();
    void initClassesReportsFailureAndTriesAgain();

    void releaseSessionDropsUserThenSearch();
    void connectionNeedsASession();

private:
    // The main window start-up opened, or nullptr; the exit status goes to m_exitStatus.
    QWidget* startUp();
    bool lockIsFree() const;

    QTemporaryDir m_runtimeFolder;
    std::unique_ptr<TestHospital> m_hospital;
    ComponentScript m_script;
    QPointer<QWidget> m_window;
    int m_exitStatus = -1;
};

void tst_StartUp::initTestCase() {
    // A runtime folder of its own: the lock of a real running copy is never touched.
    QVERIFY(m_runtimeFolder.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtimeFolder.path().toUtf8());
    // One hospital serves every test, so its connection keeps what an earlier test set on it; init
    // puts that back.
    m_hospital = std::make_unique<TestHospital>(Backend::SQLite);
}

void tst_StartUp::init() {
    // A fresh script drops the journal and any flags an earlier test changed.
    m_script = ComponentScript{};
    m_script.connection = &m_hospital->connection();
    // 30 and 2 differ from the 120 and 3 that start-up sets, so startUpPaths can tell whether
    // start-up reached the connection set-up.
    m_hospital->connection().setCommandTimeout(30);
    m_hospital->connection().setCursorLocation(2);
    // Clearing first and then registering brings back a component that an earlier test
    // unregistered.
    ComponentRegistry::clear();
    RegisterFakes(m_script);
}

void tst_StartUp::cleanup() {
    // Session first, then the classes and their flag, so the next InitClasses does its work again;
    // the lock is released so the next startUp is not refused as a second copy.
    modPublic::ReleaseSession();
    modPublic::objClasses.reset();
    modPublic::blnClassesReady = false;
    modPublic::ReleaseSingleCopyLock();
    ComponentRegistry::clear();
    // m_window is a QPointer, so it is null here if the test already deleted the window, and
    // deleting null does nothing.
    delete m_window;
}

QWidget* tst_StartUp::startUp() {
    // The factory runs only when start-up goes on to open its main window; in the journal, "create
    // window" then lands between InitConnection and the patient steps.
    const modPublic::StartUpOutcome outcome = modPublic::StartUp(
        [this] {
            m_script.calls << QStringLiteral("create window");
            m_window = new QWidget;
            return m_window.data();
        },
        QStringLiteral("NS"));
    m_exitStatus = outcome.exitStatus;
    return outcome.mainWindow;
}

bool tst_StartUp::lockIsFree() const {
    SingleCopyLock probe;
    return probe.acquire();
}

void tst_StartUp::startUpPaths_data() {
    QTest::addColumn<bool>("signInCompletes");
    QTest::addColumn<bool>("signInCancelled");
    QTest::addColumn<bool>("searchReady");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("exitStatus");

    // The steps that every row journals, whether or not the sign-in succeeds.
    const QStringList signIn{u"create user"_qs, u"create search"_qs, u"PasswordDeptCode NS"_qs, u"ShowMain"_qs,
                             u"Connected"_qs};
    const QString initConnection = u"InitConnection fake connection text| timeout 120 cursor 3"_qs;
    // %cs stands for the test hospital's own connection string, which is filled in at run time
    // before the comparison.
    const QStringList patient{u"create patient"_qs, u"OpenConnection %cs"_qs, u"openadmission 120789"_qs,
                              u"release patient"_qs};

    const QStringList failed{u"Connection Failed"_qs};
    // A cancelled and a failed sign-in show the same message but end with 0 and 1; a sign-in that
    // completes while the search is not ready still sets up the connection and runs the patient
    // steps, but opens no window and ends with 1.
    QTest::newRow("sign-in cancelled") << false << true << true << signIn << failed << 0;
    QTest::newRow("sign-in failed") << false << false << true << signIn << failed << 1;
    QTest::newRow("search not ready") << true << false << false << (signIn + QStringList{initConnection} + patient)
                                      << QStringList{} << 1;
    QTest::newRow("signed in") << true << false << true
                               << (signIn + QStringList{initConnection, u"create window"_qs} + patient)
                               << QStringList{} << 0;
}

void tst_StartUp::startUpPaths() {
    QFETCH(bool, signInCompletes);
    QFETCH(bool, signInCancelled);
    QFETCH(bool, searchReady);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, messages);
    QFETCH(int, exitStatus);
    calls.replaceInStrings(u"%cs"_qs, m_hospital->connection().ConnectionString());
    m_script.signInCompletes = signInCompletes;
    m_script.signInCancelled = signInCancelled;
    m_script.searchReady = searchReady;
    ScriptedMessageBoxes boxes;

    QWidget* window = startUp();

    QCOMPARE(m_script.calls, calls);
    QCOMPARE(boxes.texts(), messages);
    // Every box that start-up shows carries the program title and only an OK button.
    for (const MessageBoxRequest& box : boxes.boxes()) {
        QCOMPARE(box.title, kProgramTitle);
        QCOMPARE(box.buttons, MsgButtons::Ok);
    }
    // For example, the "search not ready" row has signInCompletes true and searchReady false, so
    // no window is expected.
    const bool opensWindow = signInCompletes && searchReady;
    QCOMPARE(window != nullptr, opensWindow);
    if (opensWindow) {
        QCOMPARE(window, m_window.data());
        QVERIFY(window->isVisible());
    }
    // The connection is set up once the sign-in has succeeded (and before the search gets it).
    QCOMPARE(m_hospital->connection().commandTimeout(), signInCompletes ? 120 : 30);
    QCOMPARE(m_hospital->connection().cursorLocation(), signInCompletes ? 3 : 2);
    // A copy that opens no window ends, so it must not keep later copies out.
    QCOMPARE(lockIsFree(), !opensWindow);
    QCOMPARE(m_exitStatus, exitStatus);
}

void tst_StartUp::secondCopyShowsOnlyItsMessage() {
    SingleCopyLock runningCopy;
    QVERIFY(runningCopy.acquire());
    ScriptedMessageBoxes boxes;

    // The lock is held by runningCopy, so this start-up is the second copy.
    QCOMPARE(startUp(), nullptr);

    QCOMPARE(m_exitStatus, 1);
    QCOMPARE(boxes.texts(), QStringList{u"Program is already Loaded!"_qs});
    QCOMPARE(boxes.boxes().constFirst().buttons, MsgButtons::Ok);
    // An empty journal shows that the lock is checked before any component is created.
    QVERIFY(m_script.calls.isEmpty());
    QVERIFY(!modPublic::objCurrentUser);
    QVERIFY(!modPublic::objPatientSearch);
    // The running copy keeps its lock.
    QVERIFY(runningCopy.isHeld());
    QVERIFY(!lockIsFree());
}

void tst_StartUp::runningCopyKeepsOthersOut() {
    QVERIFY(startUp());
    QVERIFY(!lockIsFree());
    modPublic::ReleaseSingleCopyLock();
    QVERIFY(lockIsFree());
}

// A log still on screen keeps the process running, but the next start is not refused.
void tst_StartUp::closedMainWindowFreesTheNextStart() {
    QVERIFY(startUp());
    // Opens a log window, which must outlive the main window below.
    modPublic::WriteLog(QStringLiteral("12/01/2026 A1001 DELA CRUZ"), false);
    QVERIFY(!lockIsFree());

    delete m_window; // as the main window is deleted when it closes

    QVERIFY(frmLog::current() && frmLog::current()->isVisible());
    // The lock goes with the main window, even though the log is still on screen.
    QVERIFY(lockIsFree());
    // Closed here so the log does not carry over into the next test.
    frmLog::current()->close();
}

void tst_StartUp::unregisteredComponentEndsStartUp() {
    // The user component is still registered, so start-up gets as far as creating the user.
    ComponentRegistry::unregister(ProgId::PatientSearch);
    ScriptedMessageBoxes boxes;

    try {
        startUp();
        QFAIL("start-up went on without the patient search");
    } catch (const Error& error) {
        QCOMPARE(error.number(), ErrorNumber::CannotCreateObject);
        QVERIFY2(error.description().contains(ProgId::PatientSearch), qPrintable(error.description()));
    }
    // The failure is left to the top-level handling; start-up itself shows nothing.
    QVERIFY(boxes.boxes().isEmpty());
    // Only the user was created before the failure, and the lock was let go on the failing path.
    QCOMPARE(m_script.calls, QStringList{u"create user"_qs});
    QVERIFY(lockIsFree());
}

// A copy that crashed leaves its lock file behind; the next start must not be refused for it.
void tst_StartUp::lockOfAnEndedCopyIsTakenOver() {
    const QString path = SingleCopyLock::defaultLockPath();
    QByteArray contents;
    {
        // A real QLockFile writes a lock file in its own format; the block ends it, so only its
        // contents remain.
        QLockFile genuine(path);
        QVERIFY(genuine.tryLock(0));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents = file.readAll();
    }
    QProcess ended;
    ended.start(u"sleep"_qs, {u"0"_qs});
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    // The text before the first newline is replaced by the id of a process that has already ended,
    // so the file names a holder that no longer runs.
    contents.replace(0, contents.indexOf('\n'), QByteArray::number(endedPid));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    // Start-up takes over the left-over lock instead of refusing.
    QVERIFY(startUp());
}

// A copy that has been running for hours keeps its lock, however old the lock file is.
void tst_StartUp::lockOfALongRunningCopyHolds() {
    QLockFile runningCopy(SingleCopyLock::defaultLockPath());
    // This process holds the lock for real; only the file's time is moved three hours back.
    QVERIFY(runningCopy.tryLock(0));
    QFile file(SingleCopyLock::defaultLockPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600), QFileDevice::FileModificationTime));
    file.close();
    ScriptedMessageBoxes boxes;

    QCOMPARE(startUp(), nullptr);
    QCOMPARE(boxes.texts(), QStringList{u"Program is already Loaded!"_qs});
}

void tst_StartUp::initClassesWorksOnce() {
    QVERIFY(startUp());
    m_script.calls.clear();

    // The second call finds the flag set and does nothing, so the journal shows one creation and
    // objClasses stays the same object.
    modPublic::InitClasses();
    const auto first = modPublic::objClasses;
    modPublic::InitClasses();

    QCOMPARE(m_script.calls, (QStringList{u"create classes"_qs, u"SetTaveloUser N7"_qs}));
    QVERIFY(modPublic::blnClassesReady);
    QVERIFY(first);
    QCOMPARE(modPublic::objClasses, first);
}

void tst_StartUp::initClassesReportsFailureAndTriesAgain_data() {
    QTest::addColumn<bool>("componentMissing");
    QTest::addColumn<QString>("description");
    QTest::newRow("component not registered")
        << true << u"ActiveX component can't create object: TAVELOClasses.clstavelo is not registered."_qs;
    QTest::newRow("user refused") << false << u"The user is not known here."_qs;
}

void tst_StartUp::initClassesReportsFailureAndTriesAgain() {
    QFETCH(bool, componentMissing);
    QFETCH(QString, description);
    QVERIFY(startUp());
    // One row makes creating the component fail; the other lets it be created and makes
    // SetTaveloUser fail.
    if (componentMissing) ComponentRegistry::unregister(ProgId::CommonClasses);
    m_script.setUserFails = !componentMissing;
    ScriptedMessageBoxes boxes;

    modPublic::InitClasses();

    // The message is the fixed prefix followed by the error's own description.
    QCOMPARE(boxes.texts(), QStringList{u"Register TAVELOClasses.dll. "_qs + description});
    QCOMPARE(boxes.boxes().constFirst().title, kProgramTitle);
    QCOMPARE(boxes.boxes().constFirst().buttons, MsgButtons::Ok);
    // The flag stays false, which lets the next call retry from the start.
    QVERIFY(!modPublic::blnClassesReady);

    // Once the component is there and accepts the user, the next call does the work from the start.
    RegisterFakes(m_script);
    m_script.setUserFails = false;
    m_script.calls.clear();
    modPublic::InitClasses();
    QCOMPARE(m_script.calls, (QStringList{u"create classes"_qs, u"SetTaveloUser N7"_qs}));
    QVERIFY(modPublic::blnClassesReady);
    // The retry that succeeds shows no further box.
    QCOMPARE(boxes.boxes().size(), 1);
}

void tst_StartUp::releaseSessionDropsUserThenSearch() {
    QVERIFY(startUp());
    modPublic::InitClasses();
    m_script.calls.clear();

    modPublic::ReleaseSession();

    // The user is released before the search, and the classes survive the session.
    QCOMPARE(m_script.calls, (QStringList{u"release user"_qs, u"release search"_qs}));
    QVERIFY(!modPublic::objCurrentUser);
    QVERIFY(!modPublic::objPatientSearch);
    QVERIFY(modPublic::objClasses);
    QVERIFY(modPublic::blnClassesReady);
}

void tst_StartUp::connectionNeedsASession() {
    QVERIFY(startUp());
    // While a session is open, the hospital's connection is handed out; once the session is
    // released, Connection throws ObjectVariableNotSet.
    QCOMPARE(&modPublic::Connection(), &m_hospital->connection());
    modPublic::ReleaseSession();
    try {
        modPublic::Connection();
        QFAIL("a released session still handed out its connection");
    } catch (const Error& error) {
        QCOMPARE(error.number(), ErrorNumber::ObjectVariableNotSet);
    }
}

QTEST_MAIN(tst_StartUp)
#include "tst_startup.moc"
