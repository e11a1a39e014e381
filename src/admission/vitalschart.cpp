/*
 * Opens the modal vital-signs chart from two triggers: a double-click or Enter on the history
 * grid, caught by an event filter, and a window-wide shortcut. The grid path charts the
 * VitalsHistoryModel already on the grid. The shortcut path reads the loaded admission into a
 * fresh model of its own, so the grid's model is left as it was. Both paths end in open, which
 * hands the model's readings, title and admission number to the chart window.
 */
#include "admission/vitalschart.h"

#include "admission/vitalshistory.h"
#include "charts/frmvitalsignschart.h"
#include "startup/messagebox.h"
#include "startup/modalwindows.h"
#include "startup/modpublic.h"
#include "startup/toplevelerror.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

namespace ward::admission {

VitalsChart::VitalsChart(AdmissionRecordControls& controls, QWidget& window)
    : QObject(&window), ui(controls), m_window(window) {
    // Key presses reach the grid itself, but mouse double-clicks arrive at its viewport, so both
    // are watched.
    ui.grdHist->installEventFilter(this);
    ui.grdHist->viewport()->installEventFilter(this);
    auto* shortcut = new QShortcut(kShortcut, &window);
    // WindowShortcut makes the key work wherever the focus is inside the window.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { RunGuarded([this] { openForLoadedAdmission(); }); });
}

bool VitalsChart::eventFilter(QObject* watched, QEvent* event) {
    const bool doubleClick = watched == ui.grdHist->viewport() && event->type() == QEvent::MouseButtonDblClick;
    bool enter = false;
    if (watched == ui.grdHist && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    // A double-click or Enter is consumed even when openFromGrid then does nothing, so the grid
    // never handles it itself.
    if (!doubleClick && !enter) return QObject::eventFilter(watched, event);
    RunGuarded([this] { openFromGrid(); });
    return true;
}

void VitalsChart::openFromGrid() {
    const auto* history = qobject_cast<const VitalsHistoryModel*>(ui.grdHist->model());
    if (history && history->holdsHistory()) open(*history);
}

void VitalsChart::openForLoadedAdmission() {
    // A read-only admission box is taken as the sign that an admission is loaded.
    if (!ui.txtID->isReadOnly()) {
        MsgBox(QStringLiteral("Load an admission first to see its vital-signs chart."), MsgButtons::Ok,
               MsgIcon::Information, QStringLiteral("Message"));
        return;
    }
    VitalsHistoryModel history;
    history.load(modPublic::Connection(), ui.txtID->text());
    history.setChartTitle(VitalsChartTitle(ui.lblPatient[7]->text(), ui.lblPatient[8]->text(),
                                           ui.lblPatient[13]->text(), ui.txtID->text()));
    open(history);
}

void VitalsChart::open(const VitalsHistoryModel& history) {
    // The chart window is a local object, destroyed as soon as ShowModal returns.
    charts::frmVitalSignsChart chart(history.readings(), history.chartTitle(), history.admissionNumber(), &m_window);
    ShowModal(chart);
}

} // namespace ward::admission
