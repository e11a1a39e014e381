#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/admissionsaver.h"
#include "admission/storedsections.h"
#include "admission/unsavedentries.h"

#include <QWidget>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace ward::admission {

class PhraseBoxes;
class VitalSignsEntry;
class VitalsChart;
class AdmissionDrafts;

// The program's main window: the history and physical examination of one admission.
// Empty state: nothing loaded, txtID editable. Loaded state: header filled, txtID read-only,
// tabs, Save and printing available. Only Form_Initialize returns it to the empty state.
class frmAdmissionRecord : public QWidget {
    Q_OBJECT
public:
    explicit frmAdmissionRecord(QWidget* parent = nullptr);
    ~frmAdmissionRecord() override;

    // Empties the window for the next admission (also run once when the window is made).
    void Form_Initialize();

    // Loads the admission whose number is in txtID. Each failing step shows "LoadData " and the
    // error's description, then the next step runs; it never throws.
    void LoadData();

    // True when the box holds no real text: spaces trimmed at both ends, then every line break
    // removed, leave nothing. Such a box is emptied; spaces between line breaks count as text.
    bool Validate_Text_IsNull(QPlainTextEdit& box);

public slots:
    // 0 Save, 1 Exit, 2 Close/Next Patient.
    void cmdOption_Click(int index);
    void cmdSearch_Click();
    void txtID_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    // Errors are not caught here; they reach the top-level error handling.
    void cmdPrint_Click(int index);
    void cmdAnatomicalDiagram_Click();

private slots:
    // Defined in frmadmissionrecord_history.cpp.
    void cmdVitalsHist_Click();
    void cmdPastAdmissions_Click();
    void cmdUpdatePatientHistory_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Unload();
    // True when the admission was saved (the window is then empty for the next patient).
    bool Save();
    // Before loaded entries that differ from what was last loaded, saved or cleared are left:
    // asks whether to save them, discard them or stay. True when the caller may go on.
    bool MayLeaveEntries();
    // Remarks and General Survey take typing before an admission is loaded; with nothing to save
    // them to, they are discarded only when the nurse says so.
    bool MayDropEntriesTypedBeforeLoading();
    // After a load, puts back what was typed before it as the nurse's unsaved entry; where the
    // admission has its own text in such a box, only when the nurse chooses it (KeepTypedOverStored).
    void KeepEntriesTypedBeforeLoading(const QString& remarks, const QString& generalSurvey);
    // Keep Typed, Use Stored (false) or Cancel, which goes back to the empty window.
    bool KeepTypedOverStored();
    // Loads `admissionNumber` again after MayLeaveEntries, whose save may have emptied the window.
    void Reload(const QString& admissionNumber);
    // Shows `message` and puts the focus on `box` when the box holds no real text.
    bool RequiredEntryMissing(QPlainTextEdit& box, const QString& message);
    void PrintOnSave();
    void PrintAdmissionRecord();
    void connectHandlers();

    AdmissionRecordControls ui;
    LoadedAdmission m_loaded; // what the window showed of the stored rows, for the next save to compare
    std::optional<UnconfirmedSave> m_unconfirmedSave; // a save cut off whose outcome is not known yet
    UnsavedEntries m_unsavedEntries{ui};
    std::unique_ptr<VitalSignsEntry> m_vitalSigns;
    std::unique_ptr<PhraseBoxes> m_phraseBoxes;
    VitalsChart* m_vitalsChart = nullptr; // owned by the window
    AdmissionDrafts* m_drafts = nullptr;  // owned by the window
    bool m_centred = false;
    bool m_unloaded = false;
};

} // namespace ward::admission
