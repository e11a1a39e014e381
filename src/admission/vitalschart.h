#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QKeySequence>
#include <QObject>

class QWidget;

namespace ward::admission {

class VitalsHistoryModel;

// Opens the vital-signs chart window: from the history grid (double-click or Enter on it) for the
// readings the grid shows, and with kShortcut anywhere in the main window for the loaded admission.
// Neither changes the grid or the window.
class VitalsChart : public QObject {
    Q_OBJECT
public:
    VitalsChart(AdmissionRecordControls& ui, QWidget& window);

    static inline const QKeySequence kShortcut{Qt::CTRL | Qt::Key_G};

    // The readings in the grid; nothing happens while it holds no admission's history (never
    // filled, or cleared for the next patient).
    void openFromGrid();
    // The readings of the loaded admission, read anew; without a loaded admission the user is told.
    void openForLoadedAdmission();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(const VitalsHistoryModel& history);

    AdmissionRecordControls& ui;
    QWidget& m_window;
};

} // namespace ward::admission
