#pragma once

#include <QDialog>
#include <QString>

namespace ward::reports {

// The discharge summary checklist. Constructed with the main window's txtID text; the checklist
// query runs when the window loads. Show it with ward::ShowModal.
class frmCheckList : public QDialog {
    Q_OBJECT
public:
    explicit frmCheckList(const QString& admissionNumberText, QWidget* parent = nullptr);
    ~frmCheckList() override;

private:
    struct Controls;
    Controls* m_controls = nullptr;
    QString m_admissionText;
};

} // namespace ward::reports
