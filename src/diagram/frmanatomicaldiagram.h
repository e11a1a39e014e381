#pragma once

#include "diagram/examinationreport.h"
#include "diagram/textnotes.h"

#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QAbstractButton;
class QTimer;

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

// The anatomical diagram of one admission. The opener sets strIDNum and HospNum before showing
// it modally (ward::ShowModal); the window loads its stored pictures when it is shown.
class frmAnatomicalDiagram : public QDialog {
    Q_OBJECT
public:
    explicit frmAnatomicalDiagram(QWidget* parent = nullptr);
    ~frmAnatomicalDiagram() override;

    QString strIDNum;
    QString HospNum;

    const DiagramState& state() const { return m_state; }

    // Controls, for the admission window's tests and this window's own.
    DrawingSurface& Picture1() const { return *m_picture1; }
    DrawingSurface& Picture2() const { return *m_picture2; }
    DotSizePanel& FraOptDot() const { return *m_fraOptDot; }
    QPushButton& cmdDot(int index) const { return *m_cmdDot.at(index); }
    QLabel* lblActive() const { return m_notes.pending(); }
    QLabel& Label1() const { return *m_label1; }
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

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct View; // one surface with its template, flags and messages

    void buildControls();
    void Form_Load();
    void applyTool(DiagramTool tool);
    void chooseColor(const QColor& color);
    void applyDotSize(int index);

    View& shownView();
    void surfaceMouseDown(View& view, Qt::MouseButton button, const QPointF& at);
    void surfaceMouseMove(View& view, Qt::MouseButtons held, const QPointF& at);
    void surfaceMouseUp(View& view, Qt::MouseButton button, const QPointF& at);
    void surfaceKeyPress(int code);

    // Storage of the views.
    void StoreImage(View& view);
    void DeleteStoredImage(const QString& fileName);
    bool LoadOnePictureFromDBOnly(DrawingSurface& surface, QString& strFileName);
    void loadViewAtStart(View& view);
    void reloadStoredPicture(View& view);
    void saveSteps();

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
    QTimer* m_timer1 = nullptr;
    std::unique_ptr<View> m_frontBack;
    std::unique_ptr<View> m_side;
};

} // namespace ward::diagram
