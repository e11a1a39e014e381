#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace ward::reports {

// The discharge summary checklist. Constructed with the main window's txtID text; the checklist
// query runs when the window loads (a failing query throws ward::Error from the constructor, so
// the window never opens). Show it with ward::ShowModal.
class frmCheckList : public QDialog {
    Q_OBJECT
public:
    explicit frmCheckList(const QString& admissionNumberText, QWidget* parent = nullptr);
    ~frmCheckList() override;

    // "Print" prints the discharge summary, then the window closes; "OK" only closes it.
    void cmdOk_Click();
    // Prints the discharge summary whatever the checklist shows; the window stays open.
    void cmdRUn_Click();

private:
    void Form_Load();

    struct Controls;
    std::unique_ptr<Controls> m_controls;
    QString m_admissionText;
};

// A checklist count as a 16-bit whole number: the value's text, halves rounded to even.
// Throws ward::Error for NULL, for a text that is no number (an empty value) or out of range.
int ChecklistCount(const QVariant& value);

} // namespace ward::reports
