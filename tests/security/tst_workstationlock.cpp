// The workstation lock through the real windows: every window is covered when no input came for a
// while, the employee who locked it finds everything as she left it, and another employee who signs
// in at the lock window sees nothing of the first one's work, which is kept as her draft.
#include "../diagram/diagramtestkit.h"
#include "admission/frmadmissionrecord.h"
#include "audit/auditquery.h"
#include "diagram/drawingsurface.h"
#include "diagram/frmanatomicaldiagram.h"
#include "securitytestkit.h"
#include "security/frmlock.h"
#include "security/screencurtain.h"
#include "security/workstationlock.h"
#include "startup/frmlog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

using namespace ward;
using namespace ward::test;
using namespace std::chrono_literals;

namespace {

const QString kTyped = QStringLiteral("Fell from a ladder at home");

// What the screen shows of a window: its drawn pixels.
QImage shownOf(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage();
}

bool allOneColour(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

QStringList auditedActions(DbConnection& connection) {
    QStringList actions;
    for (const audit::Row& row : audit::ReadRows(connection, {})) actions << row.action;
    return actions;
}

} // namespace

class TestWorkstationLock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idleLockCoversEveryWindow();
    void sameEmployeeFindsEverythingAsLeft();
    void anotherEmployeeSeesNothingAndTheFirstKeepsHerDraft();
    void wrongPasswordsCountWithTheSignIn();

private:
    QPlainTextEdit* memo(const QString& name) { return Control<QPlainTextEdit>(*window, name); }
    void openAdmissionAndType();
    void typeAtLockWindow(const QString& code, const QString& password);

    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<TwoNurses> nurses;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<security::WorkstationLock> lock;
    std::unique_ptr<admission::frmAdmissionRecord> window;
};

void TestWorkstationLock::init() {
    diagram::test::UseProgramFonts();
    hospital = std::make_unique<TestHospital>(Backend::SQLite);
    session = std::make_unique<TestSession>(*hospital);
    nurses = std::make_unique<TwoNurses>(*hospital);
    QVERIFY(nurses->signIn(kFirstNurse, kFirstPassword));
    boxes = std::make_unique<ScriptedMessageBoxes>();
    lock = std::make_unique<security::WorkstationLock>();
    window = std::make_unique<admission::frmAdmissionRecord>();
    lock->setMainWindow(window.get());
}

void TestWorkstationLock::cleanup() {
    window.reset();
    lock.reset();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible()) w->close();
    boxes.reset();
    nurses.reset();
    session.reset();
    hospital.reset();
}

void TestWorkstationLock::openAdmissionAndType() {
    QVERIFY(ShowForSaving(*window));
    EnterAdmissionNumber(*window, AdmissionFixture{}.idNumber);
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    memo(QStringLiteral("txtBriefHistory"))->setFocus();
    QTest::keyClicks(memo(QStringLiteral("txtBriefHistory")), kTyped);
}

void TestWorkstationLock::typeAtLockWindow(const QString& code, const QString& password) {
    security::frmLock& lockWindow = lock->lockWindow();
    lockWindow.txtEmployeeCode->setText(code);
    lockWindow.txtPassword->setText(password);
    QTest::keyClick(lockWindow.txtPassword, Qt::Key_Return);
}

// Main window, diagram (modal, with the patient's name in its title), log window and an open
// message box: once the short idle time has passed, what the screen shows of each is one colour.
void TestWorkstationLock::idleLockCoversEveryWindow() {
    openAdmissionAndType();
    modPublic::WriteLog(QStringLiteral("Dela Cruz, Juan  A1001"), false);
    QMessageBox question(QMessageBox::Question, QStringLiteral("Admission Record"),
                         QStringLiteral("Dela Cruz, Juan has changes that are not saved."));
    question.show();

    QList<QPointer<QWidget>> covered;
    QStringList titlesWhileLocked;
    bool uniformBefore = true;
    bool lockedWhileDrawing = false;
    QStringList notCovered;
    QString lockWindowText;
    bool exposed = false;
    ScriptedModals modals([&](QDialog& dialog) {
        exposed = QTest::qWaitForWindowExposed(&dialog);
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows)
            if (w->isVisible()) covered << w;
        for (QWidget* w : covered) uniformBefore = uniformBefore && allOneColour(shownOf(w));
        lock->setIdleTimeout(300ms);
        lockedWhileDrawing = QTest::qWaitFor([&] { return lock->isLocked(); }, 3000);
        for (QWidget* w : covered) {
            if (!QTest::qWaitFor([&] { return allOneColour(shownOf(w)); }, 2000)) notCovered << w->objectName();
            titlesWhileLocked << w->windowTitle();
        }
        lockWindowText = lock->lockWindow().lblLocked->text();
        typeAtLockWindow(kFirstNurse, kFirstPassword);
        return 0;
    });
    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    QVERIFY(exposed);

    QVERIFY(lockedWhileDrawing);
    QCOMPARE(covered.size(), 4); // main window, log, message box, diagram
    QVERIFY2(!uniformBefore, "the check must see the windows' content before the lock");
    QVERIFY2(notCovered.isEmpty(), qPrintable(notCovered.join(u", ")));
    QCOMPARE(titlesWhileLocked, QStringList(covered.size(), security::ScreenCurtain::kCoveredTitle));
    QVERIFY(!lockWindowText.contains(QStringLiteral("Dela Cruz")));
    QVERIFY(!lockWindowText.contains(kTyped));
    QVERIFY(auditedActions(hospital->connection()).contains(QStringLiteral("workstation locked")));
}

// Locked with Ctrl+L while drawing: after a wrong password and then the right one the diagram is
// still open with its strokes and undo steps, the typed entry is there and the keyboard is back
// where it was.
void TestWorkstationLock::sameEmployeeFindsEverythingAsLeft() {
    openAdmissionAndType();
    qsizetype undoBefore = -1, undoAfter = -1;
    QWidget* focusBefore = nullptr;
    QWidget* focusAfter = nullptr;
    QString refusal, titleAfter, titleBefore;
    bool lockedByKey = false, stillOpen = false;
    bool exposed = false;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& diagramWindow = dynamic_cast<diagram::frmAnatomicalDiagram&>(dialog);
        exposed = QTest::qWaitForWindowExposed(&diagramWindow);
        diagram::test::Stroke(diagramWindow.Picture1(), QPointF(40, 40), QPointF(120, 90));
        undoBefore = diagramWindow.undoBytes(false);
        titleBefore = diagramWindow.windowTitle();
        diagramWindow.button(QStringLiteral("btnRed1")).setFocus();
        focusBefore = QApplication::focusWidget();
        QTest::keyClick(focusBefore, Qt::Key_L, Qt::ControlModifier);
        lockedByKey = lock->isLocked();
        typeAtLockWindow(kFirstNurse, QStringLiteral("not the password"));
        refusal = lock->lockWindow().lblMessage->text();
        typeAtLockWindow(kFirstNurse, kFirstPassword);
        QTest::qWait(50);
        undoAfter = diagramWindow.undoBytes(false);
        focusAfter = QApplication::focusWidget();
        titleAfter = diagramWindow.windowTitle();
        stillOpen = diagramWindow.isVisible();
        return 0;
    });
    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    QVERIFY(exposed);

    QVERIFY(lockedByKey);
    QCOMPARE(refusal, security::frmLock::kRefused);
    QVERIFY(!lock->isLocked());
    QVERIFY(stillOpen);
    QVERIFY(undoBefore > 0);
    QCOMPARE(undoAfter, undoBefore);
    QCOMPARE(titleAfter, titleBefore);
    QCOMPARE(focusAfter, focusBefore);
    QCOMPARE(memo(QStringLiteral("txtBriefHistory"))->toPlainText().right(kTyped.size()), kTyped);
    QCOMPARE(modPublic::objCurrentUser->EmployeeCode(), kFirstNurse);
    const QStringList actions = auditedActions(hospital->connection());
    QVERIFY(actions.contains(QStringLiteral("workstation unlocked")));
    QVERIFY(!actions.contains(QStringLiteral("workstation taken over")));
}

// The second nurse signs in at the lock window while the first one's diagram is open: the diagram
// closes, the main window is empty, and loading the admission shows her nothing of the first
// nurse's typing. The first nurse, back later, is offered her entries.
void TestWorkstationLock::anotherEmployeeSeesNothingAndTheFirstKeepsHerDraft() {
    openAdmissionAndType();
    bool diagramClosed = false;
    bool exposed = false;
    ScriptedModals modals([&](QDialog& dialog) {
        exposed = QTest::qWaitForWindowExposed(&dialog);
        lock->lock();
        typeAtLockWindow(kSecondNurse, kSecondPassword);
        diagramClosed = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000);
        return 0;
    });
    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    QVERIFY(exposed);
    QVERIFY(diagramClosed);
    QTRY_VERIFY(!lock->isLocked());

    QCOMPARE(modPublic::objCurrentUser->EmployeeCode(), kSecondNurse);
    auto* id = Control<QLineEdit>(*window, QStringLiteral("txtID"));
    QVERIFY(id->text().isEmpty());
    QVERIFY(!id->isReadOnly());
    QVERIFY(memo(QStringLiteral("txtBriefHistory"))->toPlainText().isEmpty());
    security::Draft kept;
    QCOMPARE(security::DraftStore().read(kFirstNurse, AdmissionFixture{}.idNumber, kept),
             security::DraftStore::Found::Opened);

    boxes->clear();
    EnterAdmissionNumber(*window, AdmissionFixture{}.idNumber);
    QVERIFY(id->isReadOnly());
    QVERIFY(!memo(QStringLiteral("txtBriefHistory"))->toPlainText().contains(kTyped));
    QVERIFY2(boxes->texts().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QVERIFY(auditedActions(hospital->connection()).contains(QStringLiteral("workstation taken over")));

    // The first nurse takes the workstation back and loads the admission again.
    Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    lock->lock();
    typeAtLockWindow(kFirstNurse, kFirstPassword);
    QTRY_VERIFY(!lock->isLocked());
    boxes->clear();
    boxes->answerNext(MsgAnswer::Yes);
    EnterAdmissionNumber(*window, AdmissionFixture{}.idNumber);
    QCOMPARE(boxes->texts().size(), 1);
    QVERIFY(boxes->texts().first().startsWith(QStringLiteral("Restore the entries you had not saved at ")));
    QVERIFY(boxes->texts().first().contains(QStringLiteral("Brief History")));
    QCOMPARE(memo(QStringLiteral("txtBriefHistory"))->toPlainText().right(kTyped.size()), kTyped);
}

// Wrong passwords at the lock window count where the sign-in's do: after three the window says
// to wait (or, on a slow machine, that the code is locked after ten) instead of checking.
void TestWorkstationLock::wrongPasswordsCountWithTheSignIn() {
    QVERIFY(ShowActive(*window));
    lock->lock();
    QVERIFY(lock->isLocked());
    QStringList messages;
    for (int i = 0; i < 11 && (messages.isEmpty() || messages.last() == security::frmLock::kRefused); ++i) {
        typeAtLockWindow(kFirstNurse, QStringLiteral("wrong %1").arg(i));
        messages << lock->lockWindow().lblMessage->text();
    }
    QVERIFY(messages.size() >= 4);
    QCOMPARE(messages.mid(0, 3), QStringList(3, security::frmLock::kRefused));
    QVERIFY(messages.last() != security::frmLock::kRefused);
    QVERIFY(!messages.last().isEmpty());
    QVERIFY(lock->isLocked());
    QCOMPARE(hospital->count(QStringLiteral("SELECT COUNT(*) FROM Build_File.tbSignInFailure")), 1);
}

QTEST_MAIN(TestWorkstationLock)
#include "tst_workstationlock.moc"
