#pragma once

#include "db/connection.h"

#include <QImage>
#include <QString>
#include <optional>

class QPagedPaintDevice;

namespace ward {
class Printout;
}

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

// The heading of one view's page: the patient, the address, the admitting diagnosis as the
// admission record window shows it (the patient history's, else the admission's own) and the first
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

// Paints one medical examination report page on the printout, laid out in twips from the top
// left corner of the printable area; delivering it is the caller's.
void PaintExaminationPage(Printout& printout, const ReportHospital& hospital, const ReportHeader& header,
                          const QImage& picture);

// A page ready for the report's layout: portrait, on the paper the printing service chose, with
// margins of a quarter inch, or the printer's own where it keeps more.
void PrepareExaminationPage(QPagedPaintDevice& device);

} // namespace ward::diagram
