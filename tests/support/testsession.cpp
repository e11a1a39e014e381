/*
 * Installs test doubles into the program's process-wide session state. TestSession fills modPublic
 * with a TestUser and a real patient search on the test connection, and routes printing to PDF
 * files; its destructor undoes each of these steps. ScriptedMessageBoxes and ScriptedModals
 * replace the message-box and modal seams with recording handlers, and reset them on destruction.
 * All of this is global, so a second live instance overwrites the first one's handlers.
 */
#include "testsession.h"

#include "audit/sessionaudit.h"
#include "hospital/patientsearch.h"
#include "hospital/registercomponents.h"
#include "startup/errorlog.h"
#include "startup/modalwindows.h"
#include "startup/modpublic.h"
#include "db/transaction.h"
#include "startup/printservice.h"
#include "testuser.h"

#include <QTest>

namespace ward::test {

TestUser::TestUser(TestHospital& hospital, QString employeeCode)
    : m_hospital(hospital), m_employeeCode(std::move(employeeCode)) {}

QString TestUser::ServerName() const {
    const auto& settings = m_hospital.settings();
    // For SQLite, the folder of the data files stands in the place of a server name.
    return settings.backend == QLatin1String("sqlite") ? settings.dataFolder : settings.host;
}

TestSession::TestSession(TestHospital& hospital, const QString& employeeCode) {
    // Components are registered before any global is set; the destructor clears the registry
    // again.
    hospital::RegisterComponents();

    modPublic::objCurrentUser = std::make_shared<TestUser>(hospital, employeeCode);
    ErrorLog::setSignedIn(employeeCode, hospital.settings().password); // as the real session does
    modPublic::objPatientSearch =
        std::make_shared<hospital::PatientSearch>([&hospital] { return &hospital.connection(); });
    modPublic::objPatientSearch->InitConnection(modPublic::objCurrentUser->connectionstr(), QString());
    modPublic::objClasses.reset();
    modPublic::blnClassesReady = false;

    PrintService::setForcePdf(true);
    PrintService::setPdfFolder(m_pdfFolder.path());
    // Files recorded by an earlier test are forgotten, so this test sees only its own printouts.
    PrintService::clearWrittenFiles();
    audit::RecordPrintouts();
}

TestSession::~TestSession() {
    PrintService::setObserver({});
    modPublic::ReleaseSession();
    ErrorLog::setSignedIn(QString(), QString());
    // Each test starts without the common classes, as a fresh run of the program does.
    modPublic::objClasses.reset();
    modPublic::blnClassesReady = false;
    ComponentRegistry::clear();
    PrintService::setForcePdf(false);
    PrintService::setPdfFolder(QString());
    PrintService::clearWrittenFiles();
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    // A queued answer always wins. Without one, the answer is Save for save/discard/cancel boxes,
    // Yes for yes/no boxes, and Ok for any other box. qFail does not leave the lambda, so a box
    // shown inside a transaction is still recorded and answered.
    MessageBoxSeam::setResponder([this](const MessageBoxRequest& request) {
        // A box waits for a person; inside a transaction every other workstation would wait too.
        if (Transaction::anyOpen())
            QTest::qFail(qPrintable(QStringLiteral("Message box shown inside an open transaction: ") + request.text),
                         __FILE__, __LINE__);
        m_boxes << request;
        if (!m_answers.isEmpty()) return m_answers.dequeue();
        if (request.buttons == MsgButtons::SaveDiscardCancel) return MsgAnswer::Save;
        const bool asksYesOrNo = request.buttons == MsgButtons::YesNo || request.buttons == MsgButtons::YesNoCancel;
        return asksYesOrNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    });
    // Notices need no answer, so they are only collected.
    MessageBoxSeam::setNoticeSink([this](const QString& notice) { m_notices << notice; });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { MessageBoxSeam::reset(); }

void ScriptedMessageBoxes::answerNext(MsgAnswer answer) { m_answers.enqueue(answer); }

QStringList ScriptedMessageBoxes::texts() const {
    QStringList result;
    for (const auto& box : m_boxes) result << box.text;
    return result;
}

// Queued answers are dropped as well, so answers a step did not use cannot reach the next box.
void ScriptedMessageBoxes::clear() {
    m_boxes.clear();
    m_answers.clear();
    m_notices.clear();
}

// The handler's result is handed back for the window, and m_shown counts each window passed on,
// whatever the handler returns.
ScriptedModals::ScriptedModals(std::function<int(QDialog&)> handler) {
    ModalSeam::setHandler([this, handler = std::move(handler)](QDialog& window) {
        ++m_shown;
        return handler(window);
    });
}

ScriptedModals::~ScriptedModals() { ModalSeam::reset(); }

} // namespace ward::test
