#include "diagram/examinationreport.h"

#include "base/error.h"
#include "db/statement.h"
#include "db/values.h"
#include "startup/printservice.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ward::diagram {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerPoint = 20.0;

// Rounds to a 16-bit integer, halves to even, as the centring of the headings has always done.
qint16 toInt16(double value) { return static_cast<qint16>(std::nearbyint(value)); }

// The printable area of a page addressed in twips from its top left corner, with a current
// position that each printed line moves to the start of the next line. Text that would not fit
// its room wraps onto further lines, and `shift` carries what those extra lines add downwards.
class TwipsPage {
public:
    TwipsPage(QPagedPaintDevice& device, QPainter& painter)
        : m_device(device), m_painter(painter), m_unitsPerTwip(device.logicalDpiX() / kTwipsPerInch) {
        const QRectF printable = device.pageLayout().paintRect(QPageLayout::Point);
        m_size = printable.size() * kTwipsPerPoint;
    }

    double width() const { return m_size.width(); }
    double height() const { return m_size.height(); }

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
    double shift = 0;

    // Prints `text` at the current position within `room` twips, each further line starting at
    // the same X (or centred in the printable area), and returns the number of lines.
    int print(const QString& text, double room, bool centred = false) {
        const QStringList lines = wrap(text, room);
        const double left = x;
        for (const QString& line : lines) {
            x = centred ? centredX(line) : left;
            printLine(line);
        }
        return static_cast<int>(lines.size());
    }

    void paintPicture(const QImage& picture, double width, double height) {
        const QRectF target(x * m_unitsPerTwip, y * m_unitsPerTwip, width * m_unitsPerTwip, height * m_unitsPerTwip);
        m_painter.drawImage(target, picture);
    }

    void newPage() {
        m_device.newPage();
        x = 0;
        y = 0;
    }

private:
    // X = (W - T) / 2 + 1440 with W the printable width less 2880, in 16-bit integers.
    double centredX(const QString& text) const {
        const qint16 usableWidth = toInt16(width() - 2880);
        const qint16 room = static_cast<qint16>(usableWidth - toInt16(textWidth(text)));
        return room / 2.0 + 1440;
    }

    void printLine(const QString& text) {
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        m_painter.drawText(QPointF(x * m_unitsPerTwip, y * m_unitsPerTwip + metrics.ascent()), text);
        x = 0;
        y += lineHeight();
    }

    // The text's own line breaks stay line breaks; a line too long for the room wraps at words.
    QStringList wrap(const QString& text, double room) const {
        QString normalised = text;
        normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        QStringList lines;
        for (const QString& paragraph : normalised.split(u'\n')) {
            if (textWidth(paragraph) <= room) {
                lines << paragraph;
                continue;
            }
            QTextLayout layout(paragraph, m_painter.font(), m_painter.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(1.0, room * m_unitsPerTwip));
                lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
        }
        return lines;
    }

    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    double m_unitsPerTwip;
    QSizeF m_size;
};

constexpr double kValueColumn = 10000; // the vital signs beside the patient lines
constexpr double kColumnGap = 200;

void printHeading(TwipsPage& page, const ReportHospital& hospital, const ReportHeader& header) {
    const double valueX = std::min(kValueColumn, page.width() - 1500);
    const auto centred = [&](const QString& text, double size, double y) {
        page.setFontSize(size);
        page.y = y + page.shift;
        const int lines = page.print(text, page.width(), true);
        page.shift += (lines - 1) * page.lineHeight();
    };
    // A patient line at X 500 with its vital sign one line below it at X 10000; what wraps in
    // either column moves every later item down.
    const auto patientLine = [&](double y, const QString& text, const QString& vitalSign) {
        page.x = 500;
        page.y = y + page.shift;
        const double top = page.y;
        const int lines = page.print(text, valueX - kColumnGap - 500);
        page.x = valueX;
        page.y = top + page.lineHeight();
        const int valueLines = page.print(vitalSign, page.width() - valueX);
        page.shift += (std::max(lines, valueLines) - 1) * page.lineHeight();
    };

    centred(hospital.name, 20, 1000);
    centred(hospital.address, 12, 1400);
    centred(QStringLiteral("MEDICAL EXAMINATION REPORT"), 14, 1650);
    page.setFontSize(10);
    patientLine(2100, QStringLiteral("NAME:  ") + header.strPatientName, QStringLiteral("BP:  ") + header.strBP);
    patientLine(2400, QStringLiteral("ADDRESS:  ") + header.strAddress, QStringLiteral("HR:  ") + header.strHR);
    patientLine(2700, QStringLiteral("ALLEGED CASE:  ") + header.strAllegedCase, QStringLiteral("RR:  ") + header.strRR);
    page.x = 500;
    page.y = 3000 + page.shift;
    const int dateLines = page.print(QStringLiteral("DATE & TIME OF EXAMINATION:  ") + header.strExamDate, page.width() - 500);
    page.shift += (dateLines - 1) * page.lineHeight();
    centred(QStringLiteral("ANATOMICAL DIAGRAM"), 10, 3500);
    centred(QStringLiteral("(For Medico-Legal Injuries Only)"), 10, 3800);
    page.x = 0;
    page.y = 4200 + page.shift;
}

// The picture is 12000 x 10000 twips at X 0 where the printable area has room for it; otherwise
// it shrinks, keeping its proportions, and is centred, so that all of it and the preparer's
// line below it stay on the page.
void printBody(TwipsPage& page, const ReportHeader& header, const QImage& picture) {
    constexpr double kWidth = 12000, kHeight = 10000, kGapBelow = 300, kLeastHeight = 3000;
    page.setFontSize(10);
    double room = page.height() - page.y - kGapBelow - page.lineHeight();
    if (room < kLeastHeight) { // a heading that filled the page: the picture goes on the next one
        page.newPage();
        room = page.height() - kGapBelow - page.lineHeight();
    }
    const double scale = std::min({1.0, page.width() / kWidth, room / kHeight});
    const double width = kWidth * scale;
    const double height = kHeight * scale;
    page.x = scale < 1.0 ? (page.width() - width) / 2 : 0;
    const double top = page.y;
    page.paintPicture(picture, width, height);
    const double preparedY = top + height + kGapBelow;
    page.x = 4000;
    page.y = preparedY;
    page.print(QStringLiteral("PREPARED BY:"), 8000 - kColumnGap - 4000);
    page.x = 8000;
    page.y = preparedY;
    page.print(header.strPreparedBy, page.width() - 8000);
}

} // namespace

QString ReportHeaderStatement(const SqlDialect& dialect) {
    return
        QStringLiteral(
            "select pm.idnum, "
            "coalesce(m.lastname,'') || ', ' || coalesce(m.firstname,'') || ' ' || coalesce(m.middlename,'') as patientname, "
            "rtrim(coalesce(m.HouseStreet,'')) || ' ' || rtrim(coalesce(m.Barangay,'')) || ', ' || "
            "rtrim(coalesce(Zip.Town,'')) || ', ' || rtrim(coalesce(Zip.Province,'')) as Address, "
            "n.TransDate as TransDate, "
            "coalesce(case when ph.idnum is null then pm.AdmDiagnosis else ph.AdmDiagnosis end,'') as AdmDiagnosis, "
            "coalesce(n.BP,'') as BP, "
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
    header.strExamDate = DateTimeText(query.value(QStringLiteral("TransDate")));
    header.strBP = query.text(QStringLiteral("BP"));
    header.strHR = query.text(QStringLiteral("PulseRate"));
    header.strRR = query.text(QStringLiteral("RespRate"));
    return header;
}

void PrepareExaminationPage(QPagedPaintDevice& device) {
    device.setPageOrientation(QPageLayout::Portrait);
    // A quarter of an inch, which every office printer reaches; a printer that keeps more keeps
    // more. A PDF gets the same, so that it prints whole wherever it is printed later.
    constexpr double kLeastMargin = 18; // points
    QPageLayout layout = device.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF printer = layout.minimumMargins();
    device.setPageMargins(QMarginsF(std::max(kLeastMargin, printer.left()), std::max(kLeastMargin, printer.top()),
                                    std::max(kLeastMargin, printer.right()), std::max(kLeastMargin, printer.bottom())),
                          QPageLayout::Point);
}

void PaintExaminationPage(Printout& printout, const ReportHospital& hospital, const ReportHeader& header,
                          const QImage& picture) {
    TwipsPage page(printout.device(), printout.painter());
    printHeading(page, hospital, header);
    printBody(page, header, picture);
}

} // namespace ward::diagram
