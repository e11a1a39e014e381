#pragma once

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace ward::admission {

// The controls of the admission-record window, by their control names. Control arrays are
// indexed as on the window: lblPatient[13] is the hospital number, cmdOption[0] is Save.
// Every widget also carries its control name as object name, e.g. "txtBloodPressure(0)".
struct AdmissionRecordControls {
    // Patient header
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, 17> lblPatient{};
    QLineEdit* txtID = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdPastAdmissions = nullptr;

    // Record tabs
    QTabWidget* SSTab1 = nullptr;
    QPlainTextEdit* txtADMDiagnosis = nullptr;
    QPlainTextEdit* txtChiefComplaints = nullptr;
    QPlainTextEdit* txtImpression = nullptr;
    QPlainTextEdit* txtBriefHistory = nullptr;

    // Vital signs (frame on the first tab)
    QGroupBox* Frame2 = nullptr;
    QCheckBox* chkBP = nullptr;
    std::array<QLineEdit*, 2> txtBloodPressure{};
    QLabel* slashLabel = nullptr; // lblBp(1), the "/" between the two blood-pressure boxes
    QLineEdit* txtTemperature = nullptr;
    QLineEdit* txtRespiratoryrate = nullptr;
    QLineEdit* txtPulserate = nullptr;
    QLineEdit* txtO2Sat = nullptr;
    QLabel* lblVitalsBy = nullptr;
    QPushButton* cmdVitalsHist = nullptr;

    // Physical examination
    QPlainTextEdit* txtSkin = nullptr;
    QPlainTextEdit* txtHeadNeck = nullptr;
    QPlainTextEdit* txtThorax = nullptr;
    QPlainTextEdit* txtAbdomen = nullptr;
    QPlainTextEdit* txtExtremeties = nullptr;
    QPlainTextEdit* txtLympNodes = nullptr;
    QPlainTextEdit* txtNeurological = nullptr;
    QPlainTextEdit* txtGenitalia = nullptr;
    QPlainTextEdit* txtRectal = nullptr;
    std::array<QCheckBox*, 4> chkSkin{};
    std::array<QCheckBox*, 5> chkHeadNeck{};
    std::array<QCheckBox*, 6> chkThorax{};
    std::array<QCheckBox*, 4> chkAbdomen{};
    std::array<QCheckBox*, 3> chkExtremitis{};
    QCheckBox* chkLympNodes = nullptr;
    std::array<QCheckBox*, 2> chkNeuro{};

    // Course in the ward
    QPlainTextEdit* txtCourseNurse = nullptr;
    QPlainTextEdit* txtCourseHistory = nullptr;
    QPushButton* cmdUpdatePatientHistory = nullptr;

    // Command column
    std::array<QPushButton*, 3> cmdOption{};
    QPushButton* cmdAnatomicalDiagram = nullptr;
    QPushButton* cmdLock = nullptr;
    QCheckBox* chkWithPrint = nullptr;
    std::array<QPushButton*, 2> cmdPrint{};
    QPlainTextEdit* txtLastEdit = nullptr;
    QTableView* grdHist = nullptr;

    // Bottom boxes
    QPlainTextEdit* txtRemarks = nullptr;
    QPlainTextEdit* txtGeneralSurvey = nullptr;

    // The line under the bottom boxes that confirms the last save until the next load.
    QLabel* lblSaveConfirmation = nullptr;
};

} // namespace ward::admission
