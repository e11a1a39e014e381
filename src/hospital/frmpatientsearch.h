#pragma once

#include "db/connection.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace ward::hospital {

// The patient-search window: finds admissions by the beginning of the patient's last or first
// name, the hospital number or the admission number, newest first. The search runs once typing
// pauses (tmrFind), not on every key. Enter or a double-click picks the admission.
class frmPatientSearch : public QDialog {
    Q_OBJECT
public:
    explicit frmPatientSearch(const DbConnection& connection, QWidget* parent = nullptr);

    // The admission number picked, once the window was accepted.
    QString chosenAdmission() const { return m_chosen; }

    QLineEdit* txtFind;
    QTreeWidget* lstAdmissions;
    QPushButton* cmdSelect;
    QPushButton* cmdCancel;
    QTimer* tmrFind;

    // Lists the admissions matching the text of txtFind (the admissions still in the ward when it
    // is empty).
    void Find();

    static constexpr int kMaxRows = 200;
    static constexpr int kTypingPauseMs = 60;

private:
    void pick();

    const DbConnection& m_connection;
    QString m_chosen;
};

} // namespace ward::hospital
