#pragma once

#include "startup/messagebox.h"
#include "testhospital.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace ward::test {

// A signed-in session over a TestHospital: modPublic::objCurrentUser answers the test employee
// ("N1001", "Nurse Test"), the hospital's name and address, and the test database's connection;
// modPublic::objPatientSearch is the real patient-search component on the same connection.
// Printouts go to PDF files in a temporary folder (PrintService). Released again on destruction.
class TestSession {
public:
    explicit TestSession(TestHospital& hospital, const QString& employeeCode = QStringLiteral("N1001"));
    ~TestSession();

    QString pdfFolder() const { return m_pdfFolder.path(); }

private:
    QTemporaryDir m_pdfFolder;
};

// Records every message box the program shows and answers it: from the queue when answers were
// given, otherwise with the box's first button (Ok, Yes or Save). A box shown while a database
// transaction is open fails the running test. Restores the real boxes on destruction.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();

    void answerNext(MsgAnswer answer);
    const QList<MessageBoxRequest>& boxes() const { return m_boxes; }
    QStringList texts() const;
    const QStringList& notices() const { return m_notices; }
    void clear();

private:
    QList<MessageBoxRequest> m_boxes;
    QQueue<MsgAnswer> m_answers;
    QStringList m_notices;
};

// Hands every modal window to `handler` instead of blocking; restores the real behaviour on
// destruction. Windows the handler leaves open are closed by the seam.
class ScriptedModals {
public:
    explicit ScriptedModals(std::function<int(QDialog&)> handler);
    ~ScriptedModals();
    int shown() const { return m_shown; }

private:
    int m_shown = 0;
};

} // namespace ward::test
