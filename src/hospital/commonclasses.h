#pragma once

#include "startup/components.h"

namespace ward::hospital {

// The common-classes component ("TAVELOClasses.clstavelo"). It keeps the signed-in employee's
// code and name, which stay valid after the session itself has been released.
class CommonClasses : public CommonClassesComponent {
public:
    void SetTaveloUser(UserSessionComponent& user) override;
    // Prints the title and every row of the grid's visible columns through the printing service,
    // after the first page when one is given.
    void PrintGrid(const QString& title, QAbstractItemView& grid, const PagePainter& firstPage,
                   const QString& noRows) override;

    const QString& employeeCode() const { return m_employeeCode; }

private:
    QString m_employeeCode;
    QString m_employeeName;
};

} // namespace ward::hospital
