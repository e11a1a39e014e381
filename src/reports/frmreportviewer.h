#pragma once

#include <QDialog>

namespace ward::reportengine {
class ReportViewer;
}

namespace ward::reports {

// The report preview: the viewer control rptViewer1 filling the whole window, showing objReport.
// Closing the window empties objReport.
class frmReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit frmReportViewer(QWidget* parent = nullptr);

    void setShowGroupTree(bool show) { m_showGroupTree = show; }
    void setDirectPrint(bool directPrint) { m_directPrint = directPrint; }

    // Hands objReport to the viewer and displays it at 100 % (or prints it, with DirectPrint).
    // Throws ward::Error when the report cannot be run.
    void Form_Load();

    reportengine::ReportViewer& rptViewer1() const { return *m_viewer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    reportengine::ReportViewer* m_viewer = nullptr;
    bool m_showGroupTree = false;
    bool m_directPrint = false;
};

} // namespace ward::reports
