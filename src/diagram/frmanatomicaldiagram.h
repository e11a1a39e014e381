#pragma once

#include <QDialog>
#include <QString>

namespace ward::diagram {

// The anatomical diagram of one admission. The opener sets strIDNum and HospNum before showing
// it modally (ward::ShowModal); the window loads its stored pictures when it is shown.
class frmAnatomicalDiagram : public QDialog {
    Q_OBJECT
public:
    explicit frmAnatomicalDiagram(QWidget* parent = nullptr);
    ~frmAnatomicalDiagram() override;

    QString strIDNum;
    QString HospNum;
};

} // namespace ward::diagram
