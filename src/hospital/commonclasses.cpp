#include "hospital/commonclasses.h"

#include "base/error.h"
#include "hospital/gridprinter.h"
#include "startup/printservice.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QLocale>
#include <QPainter>

namespace ward::hospital {

void CommonClasses::SetTaveloUser(UserSessionComponent& user) {
    m_employeeCode = user.EmployeeCode();
    m_employeeName = user.employeename();
}

void CommonClasses::PrintGrid(const QString& title, QAbstractItemView& grid) {
    const QString footer = QStringLiteral("Printed by %1 %2, %3")
                               .arg(m_employeeCode, m_employeeName,
                                    QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    const GridPrinter printout(title, GridContents::of(grid), footer);

    std::unique_ptr<QPrinter> printer = PrintService::begin(title, QString());
    QPainter painter;
    if (!painter.begin(printer.get()))
        throw Error(ErrorNumber::Internal, QStringLiteral("The printer cannot print \"%1\".").arg(title));
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    printout.paint(painter, page.translated(-page.topLeft()), [&printer] { printer->newPage(); });
    painter.end();
    PrintService::finish(*printer);
}

} // namespace ward::hospital
