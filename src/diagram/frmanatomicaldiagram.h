#pragma once

#include "diagram/examinationreport.h"
#include "diagram/picturestore.h"
#include "diagram/textnotes.h"

#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>

class QFontMetrics;
class QFrame;
class QLabel;
class QPushButton;
class QAbstractButton;
class QTimer;
class QToolButton;

namespace ward::diagram {

class DotSizePanel;
class DrawingSurface;

enum class DiagramTool { Pencil, Line, Text, Eraser };

// The state of one opening of the diagram window.
struct DiagramState {
    DiagramTool strTool = DiagramTool::Pencil;
    QColor lngColor = Qt::black;
    int intPenWidth = 2;
    int intDotIndex = 1;
    double dblFontSize = 10.25;
    double dblLastX = 0;
    double dblLastY = 0;
    bool blnDirty = false;       // changes that are not stored
    bool blnFBChanged = false;   // drawn on since the last successful store
    bool blnSideChanged = false;
    bool blnFBCleared = false;   // cleared: the stored picture is to be deleted
    bool blnSideCleared = false;
    bool blnStoreOK = false;     // the last store succeeded
    bool blnPrintFBUsed = false; // the print button of the view was pressed
    bool blnPrintSideUsed = false;
    QString strWinDrive;         // base of the private temporary folder
};

// The patient line above the view buttons, `width` pixels wide: name, hospital number and
// admission number. When they do not fit, the name is shortened first, so the numbers stay whole.
QString ShortPatientLine(const QString& name, const QString& hospitalNumber, const QString& admissionNumber,
                         const QFontMetrics& metrics, int width);

// The anatomical diagram of one admission. The opener sets strIDNum, HospNum and PatientName before
// showing it modally (ward::ShowModal); the window loads its stored pictures when it is shown.
class frmAnatomicalDiagram : public QDialog {
    Q_OBJECT
public:
    explicit frmAnatomicalDiagram(QWidget* parent = nullptr);
    ~frmAnatomicalDiagram() override;

    QString strIDNum;
    QString HospNum;
    QString PatientName; // shown in the title, so that nobody marks the wrong patient

    const DiagramState& state() const { return m_state; }

    // Controls, for the admission window's tests and this window's own.
    DrawingSurface& Picture1() const { return *m_picture1; }
    DrawingSurface& Picture2() const { return *m_picture2; }
    DotSizePanel& FraOptDot() const { return *m_fraOptDot; }
    QPushButton& cmdDot(int index) const { return *m_cmdDot.at(index); }
    QLabel* lblActive() const { return m_notes.pending(); }
    QLabel& Label1() const { return *m_label1; }
    QLabel& lblPatientName() const { return *m_lblPatientName; }
    QAbstractButton& button(const QString& name) const; // by control name, "cmdSave", "btnRed1", ...

    // The heading fields of the last report page read.
    const ReportHeader& reportHeader() const { return m_header; }

    // The handlers of the window's controls, by the names the hospital's documentation uses.
    void btnPencil1_Click();
    void btnLine_Click();
    void btnText1_Click();
    void btnEraser1_Click();
    void btnBlack1_Click();
    void btnRed1_Click();
    void cmdDot_Click(int index);
    void FraOptDot_MouseDown(Qt::MouseButton button, double x, double y);
    void cmdFrontBack_Click();
    void cmdSide_Click();
    void cmdClear_Click();
    void cmdSave_Click();
    void cmdExit_Click();
    void cmdPrintFrontBack_Click();
    void cmdPrintSide_Click();
    void cmdSavePrintClose_Click();
    void Timer1_Timer();
    // Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z: on the view shown.
    void undo();
    void redo();
    // What the undo steps of a view hold, in bytes.
    qsizetype undoBytes(bool sideView) const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct View; // one surface with its template, flags, messages, undo steps and stored version

    // How a store or delete of one view ended. Stopped: another workstation had changed the view and
    // the nurse kept theirs or went back to drawing; the action that stored ends there.
    enum class WriteResult { Done, Failed, Stopped };

    void buildControls();
    void Form_Load();
    void showPatient();
    void applyTool(DiagramTool tool);
    void chooseColor(const QColor& color);
    void applyDotSize(int index);

    View& shownView();
    void surfaceMouseDown(View& view, Qt::MouseButton button, const QPointF& at);
    void surfaceMouseMove(View& view, Qt::MouseButtons held, const QPointF& at);
    void surfaceMouseUp(View& view, Qt::MouseButton button, const QPointF& at);
    void surfaceKeyPress(int code);
    void recordSteps();
    void showMarks(View& view);
    // Views drawn on and not stored go into the employee's draft of the admission; a draft's views
    // restored at the admission's load come back as drawing not yet stored.
    void keepDraftViews();
    void restoreDraftViews();

    // Storage of the views.
    WriteResult StoreImage(View& view);
    WriteResult DeleteStoredImage(View& view);
    bool overwriteAfterConflict(View& view, const PictureVersion& theirs, bool deleting);
    std::optional<PictureVersion> LoadOnePictureFromDBOnly(DrawingSurface& surface, QString& strFileName);
    void loadView(View& view);
    void reloadStoredPicture(View& view);
    WriteResult saveSteps();

    // The medical examination report.
    bool LoadReportHeader(const QString& fileName);
    void PrintViewPage(View& view);
    void printPage(View& view);
    void PrintDiagramPages();

    DiagramState m_state;
    ReportHeader m_header;
    TextNotes m_notes;
    bool m_loaded = false;

    DrawingSurface* m_picture1 = nullptr;
    DrawingSurface* m_picture2 = nullptr;
    DotSizePanel* m_fraOptDot = nullptr;
    std::array<QPushButton*, 8> m_cmdDot{};
    QLabel* m_label1 = nullptr;
    QLabel* m_lblPatientName = nullptr;
    std::array<QToolButton*, 4> m_toolButtons{}; // by DiagramTool
    QToolButton* m_btnRed1 = nullptr;
    QToolButton* m_btnBlack1 = nullptr;
    QTimer* m_timer1 = nullptr;
    std::unique_ptr<View> m_frontBack;
    std::unique_ptr<View> m_side;
};

} // namespace ward::diagram
