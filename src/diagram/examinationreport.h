#pragma once

#include "db/connection.h"

#include <QImage>
#include <QString>
#include <optional>

class QPainter;
class QPrinter;

namespace ward::diagram {

// What the heading of a medical examination report page shows about the patient.
struct ReportHeader {
    QString strPatientName;
    QString strAddress;
    QString strAllegedCase;
    QString strExamDate;
    QString strBP;
    QString strHR;
    QString strRR;
    QString strPreparedBy;
};

// The heading of one view's page: the patient, the address, the admitting diagnosis and the first
// valid vital signs. Nothing when the admission has no stored picture of the view or no valid
// vital-signs row. `strPreparedBy` is left empty for the caller. Throws ward::Error.
std::optional<ReportHeader> ReadReportHeader(const DbConnection& connection, const QString& idNum,
                                             const QString& fileName);

// The statement ReadReportHeader runs, the admission bound to :idnum and the view to :filename.
QString ReportHeaderStatement(const SqlDialect& dialect);

// The hospital printing its report.
struct ReportHospital {
    QString name;
    QString address;
};

// Paints one medical examination report page on `printer`, laid out in twips from the top left
// corner of the printable area. The printer's painter is opened and ended here.
void PaintExaminationPage(QPrinter& printer, const ReportHospital& hospital, const ReportHeader& header,
                          const QImage& picture);

// A printer ready for the report's layout: letter paper, no margins beyond the printer's own.
void PrepareExaminationPrinter(QPrinter& printer);

} // namespace ward::diagram
