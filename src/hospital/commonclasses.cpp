/*
 * Keeps the signed-in employee's code and name and prints a grid with a footer naming them and the
 * time of printing.
 */
#include "hospital/commonclasses.h"

#include "base/datetimetext.h"
#include "base/error.h"
#include "hospital/gridprinter.h"
#include "startup/printservice.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QPainter>

namespace ward::hospital {

void CommonClasses::SetTaveloUser(UserSessionComponent& user) {
    // Copied into members, so the footer still has them after the session is gone.
    m_employeeCode = user.EmployeeCode();
    m_employeeName = user.employeename();
}

void CommonClasses::PrintGrid(const QString& title, QAbstractItemView& grid, const PagePainter& firstPage,
                              const QString& noRows) {
    const QString footer = QStringLiteral("Printed by %1 %2, %3")
                               .arg(m_employeeCode, m_employeeName,
                                    DateTimeText(QDateTime::currentDateTime()));
    const GridPrinter printed(title, GridContents::of(grid), footer, firstPage, noRows);

    std::unique_ptr<Printout> printout = PrintService::begin(title, QString());
    QPagedPaintDevice& device = printout->device();
    device.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // The grid printer picks the orientation for this page layout and device.
    device.setPageOrientation(printed.orientationFor(device.pageLayout(), device));
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // Moves the printable rectangle to the origin; the callback starts each further page.
    printed.paint(printout->painter(), page.translated(-page.topLeft()), [&device] { device.newPage(); });
    PrintService::finish(*printout);
}

} // namespace ward::hospital
