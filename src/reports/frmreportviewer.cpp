/*
 * Hosts the report viewer in a resizable dialog and drives it from objReport. Callers set the
 * group-tree and direct-print flags before Form_Load, because it reads them. Every way of closing
 * goes through done, which empties objReport.
 */
#include "reports/frmreportviewer.h"

#include "reportengine/reportviewer.h"
#include "reports/reportrunner.h"
#include "startup/screenfit.h"
#include "startup/twips.h"

#include <QResizeEvent>

namespace ward::reports {

frmReportViewer::frmReportViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReportViewer"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    m_viewer = new reportengine::ReportViewer(this);
    m_viewer->setObjectName(QStringLiteral("rptViewer1"));
    resize(TwipsToPixels(13500), TwipsToPixels(10500));
    KeepOnScreen(*this);
}

void frmReportViewer::Form_Load() {
    m_viewer->setReportSource(objReport());
    m_viewer->setDisplayGroupTree(m_showGroupTree);
    m_viewer->setEnableGroupTree(m_showGroupTree);
    m_viewer->setDisplayToolbar(true);
    if (m_directPrint) {
        m_viewer->PrintReport();
    } else {
        m_viewer->ViewReport();
        m_viewer->Zoom(100);
    }
}

void frmReportViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // No layout manages the viewer, so it is stretched over the whole window on every resize.
    m_viewer->setGeometry(0, 0, width(), height());
}

void frmReportViewer::done(int result) {
    EmptyObjReport();
    QDialog::done(result);
}

} // namespace ward::reports
