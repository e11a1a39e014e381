#include "diagram/examinationreport.h"

#include "base/error.h"
#include "db/statement.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>

namespace ward::diagram {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerPoint = 20.0;
constexpr long kPrinterError = 482; // the hospital system's number for a printer that fails

// The examination's date and time as the workstation shows dates: its short date and time.
QString examinationDateText(const QVariant& value) {
    QDateTime when = value.toDateTime();
    if (!when.isValid()) when = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid()) return value.isNull() ? QString() : value.toString();
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

// Rounds to a 16-bit integer, halves to even, as the centring of the headings has always done.
qint16 toInt16(double value) { return static_cast<qint16>(std::nearbyint(value)); }

// A printer's surface addressed in twips, with a current position that each printed line moves
// to the start of the next line.
class TwipsPage {
public:
    TwipsPage(QPrinter& printer, QPainter& painter)
        : m_painter(painter), m_unitsPerTwip(printer.resolution() / kTwipsPerInch),
          m_pageWidth(printer.pageLayout().fullRectPoints().width() * kTwipsPerPoint) {}

    double pageWidth() const { return m_pageWidth; }

    void setFontSize(double points) {
        QFont font(QStringLiteral("Arial"));
        font.setWeight(QFont::Normal);
        font.setPointSizeF(points);
        m_painter.setFont(font);
    }
    double textWidth(const QString& text) const {
        return QFontMetricsF(m_painter.font(), m_painter.device()).horizontalAdvance(text) / m_unitsPerTwip;
    }
    double lineHeight() const { return QFontMetricsF(m_painter.font(), m_painter.device()).height() / m_unitsPerTwip; }

    double x = 0;
    double y = 0;

    void print(const QString& text) {
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        m_painter.drawText(QPointF(x * m_unitsPerTwip, y * m_unitsPerTwip + metrics.ascent()), text);
        x = 0;
        y += lineHeight();
    }

    void paintPicture(const QImage& picture, double width, double height) {
        const QRectF target(x * m_unitsPerTwip, y * m_unitsPerTwip, width * m_unitsPerTwip, height * m_unitsPerTwip);
        m_painter.drawImage(target, picture);
    }

private:
    QPainter& m_painter;
    double m_unitsPerTwip;
    double m_pageWidth;
};

void printCentred(TwipsPage& page, qint16 usableWidth, const QString& text) {
    const qint16 textWidth = toInt16(page.textWidth(text));
    const qint16 room = static_cast<qint16>(usableWidth - textWidth);
    page.x = room / 2.0 + 1440;
    page.print(text);
}

void printHeading(TwipsPage& page, const ReportHospital& hospital, const ReportHeader& header) {
    const qint16 usableWidth = toInt16(page.pageWidth() - 2880);
    struct Centred {
        QString text;
        double size;
        double y;
    };
    const auto centred = [&](const Centred& item) {
        page.setFontSize(item.size);
        page.y = item.y;
        printCentred(page, usableWidth, item.text);
    };
    const auto at = [&](double x, double y, const QString& text) {
        page.x = x;
        page.y = y;
        page.print(text);
    };
    // Each vital sign goes one line below the patient line printed before it.
    const auto besideAt = [&](double x, const QString& text) {
        page.x = x;
        page.print(text);
    };

    centred({hospital.name, 20, 1000});
    centred({hospital.address, 12, 1400});
    centred({QStringLiteral("MEDICAL EXAMINATION REPORT"), 14, 1650});
    page.setFontSize(10);
    at(500, 2100, QStringLiteral("NAME:  ") + header.strPatientName);
    besideAt(10000, QStringLiteral("BP:  ") + header.strBP);
    at(500, 2400, QStringLiteral("ADDRESS:  ") + header.strAddress);
    besideAt(10000, QStringLiteral("HR:  ") + header.strHR);
    at(500, 2700, QStringLiteral("ALLEGED CASE:  ") + header.strAllegedCase);
    besideAt(10000, QStringLiteral("RR:  ") + header.strRR);
    at(500, 3000, QStringLiteral("DATE & TIME OF EXAMINATION:  ") + header.strExamDate);
    centred({QStringLiteral("ANATOMICAL DIAGRAM"), 10, 3500});
    centred({QStringLiteral("(For Medico-Legal Injuries Only)"), 10, 3800});
    page.y = 4200;
}

void printBody(TwipsPage& page, const ReportHeader& header, const QImage& picture) {
    page.paintPicture(picture, 12000, 10000);
    page.setFontSize(10);
    page.x = 4000;
    page.y = 14500;
    page.print(QStringLiteral("PREPARED BY:"));
    page.x = 8000;
    page.y = 14500;
    page.print(header.strPreparedBy);
}

} // namespace

QString ReportHeaderStatement(const SqlDialect& dialect) {
    return
        QStringLiteral(
            "select pm.idnum, "
            "coalesce(m.lastname,'') || ', ' || coalesce(m.firstname,'') || ' ' || coalesce(m.middlename,'') as patientname, "
            "rtrim(coalesce(m.HouseStreet,'')) || ' ' || rtrim(coalesce(m.Barangay,'')) || ', ' || "
            "rtrim(coalesce(Zip.Town,'')) || ', ' || rtrim(coalesce(Zip.Province,'')) as Address, "
            "n.TransDate as TransDate, coalesce(ph.AdmDiagnosis,'') as AdmDiagnosis, coalesce(n.BP,'') as BP, "
            "coalesce(n.PulseRate,'') as PulseRate, coalesce(n.RespRate,'') as RespRate "
            "from Station.tbNurseVitalSigns n "
            "left outer join Patient_Data.tbPatient pm on pm.idnum = n.idnum "
            "left outer join Patient_Data.tbMaster m on m.hospnum = pm.hospnum "
            "left outer join Build_File.tbCoAddress Zip on m.ZipCode = Zip.ZipCode "
            "left outer join Patient_Data.tbPatientHistory ph on ph.idnum = pm.idnum "
            "left outer join patient_files.tbPatientImage patimg on patimg.IDNum = pm.idnum "
            "where pm.IDNum = :idnum and patimg.FileName = :filename and %1 "
            "order by n.TransNum asc%2")
            .arg(dialect.validMarker(QStringLiteral("n.Marker")), dialect.limit(1));
}

std::optional<ReportHeader> ReadReportHeader(const DbConnection& connection, const QString& idNum,
                                             const QString& fileName) {
    const QString sql = ReportHeaderStatement(connection.dialect());
    Statement query(connection, sql);
    query.bind(QStringLiteral(":idnum"), idNum).bind(QStringLiteral(":filename"), fileName).exec();
    if (!query.next()) return std::nullopt;
    ReportHeader header;
    header.strPatientName = query.text(QStringLiteral("patientname"));
    header.strAddress = query.text(QStringLiteral("Address"));
    header.strAllegedCase = query.text(QStringLiteral("AdmDiagnosis"));
    header.strExamDate = examinationDateText(query.value(QStringLiteral("TransDate")));
    header.strBP = query.text(QStringLiteral("BP"));
    header.strHR = query.text(QStringLiteral("PulseRate"));
    header.strRR = query.text(QStringLiteral("RespRate"));
    return header;
}

void PrepareExaminationPrinter(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

void PaintExaminationPage(QPrinter& printer, const ReportHospital& hospital, const ReportHeader& header,
                          const QImage& picture) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(kPrinterError, QStringLiteral("The printer cannot be used."));
    TwipsPage page(printer, painter);
    printHeading(page, hospital, header);
    printBody(page, header, picture);
    painter.end();
}

} // namespace ward::diagram
