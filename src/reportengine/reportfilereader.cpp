/*
 * Turns a report file into a Report tree and throws a ward::Error naming the file and line at the
 * first fault. read() checks that the path is a readable file under a size cap and refuses a
 * document type declaration before the document element, then readReport walks the elements
 * recursively. readReport hands each child to readParameter, readTable or readSection, and for the
 * main report only it calls itself for each subreportDefinition; readSection calls readObject for
 * each child. Each reader calls enter() first so messages name its element, then allowAttributes
 * to refuse unlisted attributes, then the attribute, number and flag helpers. Declarations must
 * come before their uses: a table's query parameters, and the tables and parameters of sections
 * and fields, are looked up among what was already read.
 */
#include "reportengine/reportfilereader.h"

#include "base/error.h"
#include "reportengine/reportqueries.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QXmlStreamReader>

namespace ward::reportengine {

namespace {

// The only value of the root's "format" attribute that readReport accepts.
constexpr int kFormatVersion = 1;
// Largest width or height in pixels of a picture, checked from the PNG header before the image is
// decoded.
constexpr int kMaxPictureSide = 4000;
// Upper bound on a report file's size (8 MiB), checked once the file is open and before any
// parsing.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// Attributes every placed object takes; readObject's placed lambda adds the element's own extras
// to this list.
const QStringList kPlacedAttributes = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                                       QStringLiteral("height")};
// Font and layout attributes that text and field elements may carry, read by readFont and the
// textLayout lambda.
const QStringList kTextAttributes = {QStringLiteral("font"),  QStringLiteral("size"),      QStringLiteral("bold"),
                                     QStringLiteral("italic"), QStringLiteral("underline"), QStringLiteral("align"),
                                     QStringLiteral("valign"), QStringLiteral("grow")};

// Maps a section's "kind" text to its SectionKind, case-sensitively; an unknown text gives
// nullopt, which readSection reports as a fault.
std::optional<SectionKind> sectionKindOf(const QString& text) {
    static const QHash<QString, SectionKind> kinds = {
        {QStringLiteral("reportHeader"), SectionKind::ReportHeader},
        {QStringLiteral("pageHeader"), SectionKind::PageHeader},
        {QStringLiteral("detail"), SectionKind::Detail},
        {QStringLiteral("noData"), SectionKind::NoData},
        {QStringLiteral("reportFooter"), SectionKind::ReportFooter},
        {QStringLiteral("pageFooter"), SectionKind::PageFooter},
    };
    const auto it = kinds.constFind(text);
    if (it == kinds.constEnd()) return std::nullopt;
    return *it;
}

} // namespace

std::shared_ptr<Report> ReportFileReader::read(const QString& path) {
    QFile file(path);
    // The isFile test gives a "not found" message for a missing path or a directory; open()
    // failing afterwards reports the system's reason instead.
    if (!QFileInfo(path).isFile())
        throw Error(ErrorNumber::FileNotFound,
                    QStringLiteral("The report file \"%1\" was not found.").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("The report file \"%1\" cannot be read: %2")
                                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > kMaxFileBytes)
        throw Error(ErrorNumber::BadFileFormat,
                    QStringLiteral("The report file \"%1\" is too large to be a report.").arg(QDir::toNativeSeparators(path)));

    // The XML reader and the ReportFileReader that borrows it by reference both live only for this
    // call.
    QXmlStreamReader xml(&file);
    ReportFileReader reader(xml, path);
    auto report = std::make_shared<Report>();
    // Kept on the Report so later errors, such as ReportData's logon messages, can name the file.
    report->m_fileName = path;

    // A report needs no document type declaration; refusing it keeps entity definitions out.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::DTD)
            reader.failAt(xml.lineNumber(), QString(), QStringLiteral("a document type declaration is not allowed"));
    }
    // The loop stops at the first start element or at the end; ending without one means a parse
    // error or a file with no elements, and the parser's own message is preferred when there is
    // one.
    if (xml.tokenType() != QXmlStreamReader::StartElement) {
        if (xml.hasError()) reader.failXml();
        reader.failAt(xml.lineNumber(), QString(), QStringLiteral("the file holds no report"));
    }
    // Records the document element's name and line so the message below points at it.
    reader.enter();
    if (xml.name() != QLatin1String("report"))
        reader.fail(QStringLiteral("the document element is <%1>, not <report>").arg(xml.name()));
    // false: the document element is the main report, which takes the page attributes and may hold
    // subreportDefinitions.
    reader.readReport(*report, false);
    return report;
}

// Reads one <report> or <subreportDefinition> element and its children into report. Subreport uses
// found in sections are collected and checked only after all children are read, so a
// subreportDefinition may come after the section that uses it.
void ReportFileReader::readReport(Report& report, bool isSubreport) {
    enter();
    if (isSubreport) {
        allowAttributes({QStringLiteral("name"), QStringLiteral("font"), QStringLiteral("size")});
        report.m_name = attribute(QStringLiteral("name"), true);
    } else {
        allowAttributes({QStringLiteral("format"), QStringLiteral("title"), QStringLiteral("paper"),
                         QStringLiteral("orientation"), QStringLiteral("margins"), QStringLiteral("key"),
                         QStringLiteral("font"), QStringLiteral("size")});
        // A missing or empty format is a fault via required; a non-numeric one fails inside
        // number().
        if (number(QStringLiteral("format"), true) != kFormatVersion)
            fail(QStringLiteral("format version %1 is not supported (this program reads version %2)")
                     .arg(attribute(QStringLiteral("format")))
                     .arg(kFormatVersion));
        report.m_title = attribute(QStringLiteral("title"));
        // The main report's name is its title, which may be empty.
        report.m_name = report.m_title;
        const QString paper = attribute(QStringLiteral("paper"));
        // Paper names compare case-sensitively, so "a4" is refused.
        if (paper == QLatin1String("Letter")) report.m_page.paper = PaperSize::Letter;
        else if (paper == QLatin1String("Legal")) report.m_page.paper = PaperSize::Legal;
        else if (paper == QLatin1String("A4")) report.m_page.paper = PaperSize::A4;
        else if (paper.isEmpty() || paper == QLatin1String("default")) report.m_page.paper = PaperSize::Default;
        else fail(QStringLiteral("paper \"%1\" is not one of default, A4, Letter, Legal").arg(paper));
        const QString orientation = attribute(QStringLiteral("orientation"));
        if (orientation == QLatin1String("landscape")) report.m_page.landscape = true;
        else if (!orientation.isEmpty() && orientation != QLatin1String("portrait"))
            fail(QStringLiteral("orientation \"%1\" is not portrait or landscape").arg(orientation));
        // Example: "720 720 1440 720" gives QMargins(720, 720, 1440, 720). Parsing stops at the
        // first bad or negative part, so "720 x 720 720" leaves two values and fails the count
        // check, as do three or five parts; values[3] is therefore only read when exactly four
        // good numbers were found.
        const QString margins = attribute(QStringLiteral("margins"));
        if (!margins.isEmpty()) {
            const QStringList parts = margins.split(u' ', Qt::SkipEmptyParts);
            QList<int> values;
            for (const QString& part : parts) {
                bool ok = false;
                const int value = part.toInt(&ok);
                if (!ok || value < 0) break;
                values << value;
            }
            if (values.size() != 4 || parts.size() != 4)
                fail(QStringLiteral("margins must be four whole numbers of twips: left top right bottom"));
            report.m_page.margins = QMargins(values[0], values[1], values[2], values[3]);
        }
        report.m_keyParameter = attribute(QStringLiteral("key"));
    }
    // Font attributes of the report element become the default that every object of this report
    // starts from.
    readFont(report.m_defaultFont);

    // Each entry holds a subreport name used in a section and the line of that section, for the
    // message if it has no definition.
    QList<QPair<QString, qint64>> subreportUses;
    while (m_xml.readNextStartElement()) {
        const auto element = m_xml.name();
        if (element == QLatin1String("parameter")) {
            readParameter(report);
        } else if (element == QLatin1String("table")) {
            readTable(report);
        } else if (element == QLatin1String("section")) {
            // Only the sections appended by this readSection call are scanned for subreport
            // objects.
            const qsizetype before = report.m_sections.size();
            const qint64 line = m_xml.lineNumber();
            readSection(report, isSubreport);
            for (qsizetype i = before; i < report.m_sections.size(); ++i)
                for (const ReportObject& object : report.m_sections[i].objects)
                    if (object.kind == ObjectKind::Subreport) subreportUses.append({object.subreportName, line});
        } else if (element == QLatin1String("subreportDefinition") && !isSubreport) {
            // The line is taken before the definition is read, because the duplicate check can
            // only run once its name is known.
            const qint64 line = m_xml.lineNumber();
            auto subreport = std::make_shared<Report>();
            // A subreport inherits the file name, page and default font of its parent before its
            // own font attributes are applied.
            subreport->m_fileName = report.m_fileName;
            subreport->m_page = report.m_page;
            subreport->m_defaultFont = report.m_defaultFont;
            readReport(*subreport, true);
            // Subreport names must differ without regard to case, matching the case-insensitive
            // lookup of uses below.
            for (const auto& existing : std::as_const(report.m_subreports))
                if (existing->name().compare(subreport->name(), Qt::CaseInsensitive) == 0)
                    failAt(line, QStringLiteral("subreportDefinition"),
                           QStringLiteral("the subreport \"%1\" is defined twice").arg(subreport->name()));
            report.m_subreports.append(subreport);
        } else {
            // enter() makes the message name the unexpected element and its line rather than the
            // parent.
            enter();
            fail(QStringLiteral("the element <%1> is not allowed in %2")
                     .arg(element, isSubreport ? QStringLiteral("a subreport") : QStringLiteral("a report")));
        }
    }
    // readNextStartElement also returns false on a parse error, so hasError tells a malformed file
    // from the parent's end.
    if (m_xml.hasError()) failXml();

    // Each collected use must match a definition of this report, without regard to case.
    for (const auto& [name, line] : std::as_const(subreportUses)) {
        const bool defined = std::any_of(report.m_subreports.cbegin(), report.m_subreports.cend(),
                                         [&](const auto& s) { return s->name().compare(name, Qt::CaseInsensitive) == 0; });
        if (!defined)
            failAt(line, QStringLiteral("section"), QStringLiteral("the subreport \"%1\" has no <subreportDefinition>").arg(name));
    }
}

// Declares one report parameter, refusing a second one whose name differs only in case.
void ReportFileReader::readParameter(Report& report) {
    enter();
    allowAttributes({QStringLiteral("name"), QStringLiteral("default")});
    const QString name = attribute(QStringLiteral("name"), true);
    for (const ParameterField& field : std::as_const(report.m_parameters))
        if (field.name().compare(name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("the parameter \"%1\" is declared twice").arg(name));
    // hasAttribute tells default="" (an empty string value) from no default (a null QVariant),
    // which attribute() alone cannot.
    const QVariant defaultValue = m_xml.attributes().hasAttribute(QStringLiteral("default"))
                                      ? QVariant(attribute(QStringLiteral("default")))
                                      : QVariant();
    report.m_parameters.append(ParameterField(name, defaultValue));
    // Any content of the parameter element is skipped unread.
    m_xml.skipCurrentElement();
}

// Declares a table bound to a named query of the ReportQueries catalogue; the query must exist and
// every parameter it binds must already be declared in this same report.
void ReportFileReader::readTable(Report& report) {
    enter();
    allowAttributes({QStringLiteral("name"), QStringLiteral("query")});
    const QString name = attribute(QStringLiteral("name"), true);
    const QString queryName = attribute(QStringLiteral("query"), true);
    for (const Table& table : std::as_const(report.m_tables))
        if (table.name().compare(name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("the table \"%1\" is declared twice").arg(name));
    const auto query = ReportQueries::find(queryName);
    if (!query) fail(QStringLiteral("the table \"%1\" names the query \"%2\", which this program does not have").arg(name, queryName));
    for (const QString& parameter : query->parameters) {
        const bool declared = std::any_of(report.m_parameters.cbegin(), report.m_parameters.cend(),
                                          [&](const ParameterField& f) { return f.name().compare(parameter, Qt::CaseInsensitive) == 0; });
        if (!declared)
            fail(QStringLiteral("the query \"%1\" needs the parameter \"%2\", which is not declared before the table")
                     .arg(queryName, parameter));
    }
    // The table is recorded only after all checks pass, so a failing table leaves no entry.
    report.m_tables.append(Table(name, queryName));
    m_xml.skipCurrentElement();
}

// Reads one section and its objects. Page header and footer are refused in a subreport, height is
// required, keepTogether defaults to true, and a table is allowed only on detail and noData
// sections and required on noData.
void ReportFileReader::readSection(Report& report, bool isSubreport) {
    enter();
    allowAttributes({QStringLiteral("kind"), QStringLiteral("height"), QStringLiteral("table"), QStringLiteral("title"),
                     QStringLiteral("keepTogether")});
    Section section;
    const QString kindText = attribute(QStringLiteral("kind"), true);
    const auto kind = sectionKindOf(kindText);
    if (!kind) fail(QStringLiteral("the section kind \"%1\" is unknown").arg(kindText));
    if (isSubreport && (*kind == SectionKind::PageHeader || *kind == SectionKind::PageFooter))
        fail(QStringLiteral("a subreport has no page header or page footer"));
    section.kind = *kind;
    section.height = number(QStringLiteral("height"), true);
    section.title = attribute(QStringLiteral("title"));
    section.keepTogether = flag(QStringLiteral("keepTogether"), true);
    section.table = attribute(QStringLiteral("table"));
    if (section.kind == SectionKind::NoData && section.table.isEmpty())
        fail(QStringLiteral("a noData section needs the attribute \"table\""));
    if (!section.table.isEmpty()) {
        if (section.kind != SectionKind::Detail && section.kind != SectionKind::NoData)
            fail(QStringLiteral("only detail and noData sections take a table"));
        // The section's table must have been declared earlier in this report; the match ignores
        // case.
        const bool known = std::any_of(report.m_tables.cbegin(), report.m_tables.cend(), [&](const Table& t) {
            return t.name().compare(section.table, Qt::CaseInsensitive) == 0;
        });
        if (!known) fail(QStringLiteral("the table \"%1\" is not declared before this section").arg(section.table));
    }
    while (m_xml.readNextStartElement()) {
        // enter() before failing so the message points at the nested subreport element itself.
        if (isSubreport && m_xml.name() == QLatin1String("subreport")) {
            enter();
            fail(QStringLiteral("a subreport cannot hold another subreport"));
        }
        section.objects.append(readObject(report));
    }
    if (m_xml.hasError()) failXml();
    // The section is appended only when complete, which lets readReport scan just the sections
    // added by this call.
    report.m_sections.append(std::move(section));
}

// Builds one object from the current child of a section. The object starts with the report's
// default font, so its own font attributes change only what they name.
ReportObject ReportFileReader::readObject(const Report& report) {
    enter();
    ReportObject object;
    object.font = report.m_defaultFont;
    const auto element = m_xml.name();
    // Allows the placed attributes plus extra, then requires left, top, width and height; each
    // must be a whole number within ±100000 and width and height cannot be negative.
    auto placed = [&](QStringList extra) {
        allowAttributes(kPlacedAttributes + extra);
        object.rect = QRect(number(QStringLiteral("left"), true), number(QStringLiteral("top"), true),
                            number(QStringLiteral("width"), true), number(QStringLiteral("height"), true));
        if (object.rect.width() < 0 || object.rect.height() < 0) fail(QStringLiteral("width and height cannot be negative"));
    };
    // Alignment defaults to left and top; any value outside the listed words is a fault.
    auto textLayout = [&] {
        readFont(object.font);
        object.canGrow = flag(QStringLiteral("grow"), false);
        const QString align = attribute(QStringLiteral("align"));
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (align == QLatin1String("center")) horizontal = Qt::AlignHCenter;
        else if (align == QLatin1String("right")) horizontal = Qt::AlignRight;
        else if (align == QLatin1String("justify")) horizontal = Qt::AlignJustify;
        else if (!align.isEmpty() && align != QLatin1String("left"))
            fail(QStringLiteral("align \"%1\" is not left, center, right or justify").arg(align));
        const QString valign = attribute(QStringLiteral("valign"));
        Qt::Alignment vertical = Qt::AlignTop;
        if (valign == QLatin1String("middle")) vertical = Qt::AlignVCenter;
        else if (valign == QLatin1String("bottom")) vertical = Qt::AlignBottom;
        else if (!valign.isEmpty() && valign != QLatin1String("top"))
            fail(QStringLiteral("valign \"%1\" is not top, middle or bottom").arg(valign));
        object.alignment = horizontal | vertical;
    };

    if (element == QLatin1String("text")) {
        object.kind = ObjectKind::Text;
        placed(kTextAttributes);
        textLayout();
        // readElementText consumes the end tag, so no skipCurrentElement follows here or for
        // pictures.
        object.text = m_xml.readElementText();
    } else if (element == QLatin1String("field")) {
        object.kind = ObjectKind::Field;
        placed(kTextAttributes + QStringList{QStringLiteral("source"), QStringLiteral("format"), QStringLiteral("empty")});
        textLayout();
        const QString source = attribute(QStringLiteral("source"), true);
        object.format = attribute(QStringLiteral("format"));
        // The "empty" attribute is kept in object.text.
        object.text = attribute(QStringLiteral("empty"));
        // The prefix lengths are 6 for "param:", 5 for "host:" and 8 for "special:"; a param name
        // must be declared, while a host name is not checked here.
        if (source.startsWith(QLatin1String("param:"))) {
            object.source.from = FieldSource::From::Parameter;
            object.source.name = source.mid(6);
            const bool declared = std::any_of(report.m_parameters.cbegin(), report.m_parameters.cend(),
                                              [&](const ParameterField& f) {
                                                  return f.name().compare(object.source.name, Qt::CaseInsensitive) == 0;
                                              });
            if (!declared) fail(QStringLiteral("the field shows the parameter \"%1\", which is not declared").arg(object.source.name));
        } else if (source.startsWith(QLatin1String("host:"))) {
            object.source.from = FieldSource::From::Host;
            object.source.name = source.mid(5);
        } else if (source.startsWith(QLatin1String("special:"))) {
            const QString special = source.mid(8);
            if (special == QLatin1String("PageNumber")) object.source.from = FieldSource::From::PageNumber;
            else if (special == QLatin1String("PageCount")) object.source.from = FieldSource::From::PageCount;
            else if (special == QLatin1String("PageNofM")) object.source.from = FieldSource::From::PageNofM;
            else if (special == QLatin1String("PrintDate")) object.source.from = FieldSource::From::PrintDate;
            else if (special == QLatin1String("Title")) object.source.from = FieldSource::From::Title;
            else fail(QStringLiteral("the special field \"%1\" is unknown").arg(special));
        } else {
            // Example: "Visits.Ward" gives table "Visits" and column "Ward". A missing dot (-1), a
            // leading dot or a trailing dot is refused; only the first dot splits, so "a.b.c"
            // names column "b.c" of table "a".
            const qsizetype dot = source.indexOf(u'.');
            if (dot <= 0 || dot == source.size() - 1)
                fail(QStringLiteral("the field source \"%1\" is not table.column, param:name, host:name or special:name").arg(source));
            object.source.from = FieldSource::From::Column;
            object.source.table = source.left(dot);
            object.source.name = source.mid(dot + 1);
            const bool known = std::any_of(report.m_tables.cbegin(), report.m_tables.cend(), [&](const Table& t) {
                return t.name().compare(object.source.table, Qt::CaseInsensitive) == 0;
            });
            if (!known) fail(QStringLiteral("the table \"%1\" is not declared before this field").arg(object.source.table));
        }
        m_xml.skipCurrentElement();
    } else if (element == QLatin1String("line")) {
        object.kind = ObjectKind::Line;
        allowAttributes({QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("y2"),
                         QStringLiteral("pen")});
        object.line = QLine(number(QStringLiteral("x1"), true), number(QStringLiteral("y1"), true),
                            number(QStringLiteral("x2"), true), number(QStringLiteral("y2"), true));
        // normalized() keeps the bounding box positive when the line runs right to left or bottom
        // to top.
        object.rect = QRect(object.line.p1(), object.line.p2()).normalized();
        // A missing pen attribute gives a pen of 15 twips.
        object.penWidth = number(QStringLiteral("pen"), false, 15);
        m_xml.skipCurrentElement();
    } else if (element == QLatin1String("box")) {
        object.kind = ObjectKind::Box;
        placed({QStringLiteral("pen")});
        object.penWidth = number(QStringLiteral("pen"), false, 15);
        m_xml.skipCurrentElement();
    } else if (element == QLatin1String("picture")) {
        object.kind = ObjectKind::Picture;
        placed({});
        // The element text is the base64 of the picture's bytes.
        const QByteArray data = QByteArray::fromBase64(m_xml.readElementText().toLatin1());
        QBuffer buffer;
        buffer.setData(data);
        // The format is fixed to PNG and decoding is capped at 64 MB; size() reads only the
        // header, so oversized pictures are refused before any pixels are allocated.
        QImageReader reader(&buffer, "png");
        reader.setAllocationLimit(64);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
            fail(QStringLiteral("the picture is not a PNG picture of at most %1 x %1 pixels").arg(kMaxPictureSide));
        object.picture = reader.read();
        if (object.picture.isNull()) fail(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    } else if (element == QLatin1String("subreport")) {
        object.kind = ObjectKind::Subreport;
        placed({QStringLiteral("name")});
        object.subreportName = attribute(QStringLiteral("name"), true);
        // A subreport object can always grow, whatever its given height.
        object.canGrow = true;
        m_xml.skipCurrentElement();
    } else {
        fail(QStringLiteral("the element <%1> is not allowed in a section").arg(element));
    }
    if (m_xml.hasError()) failXml();
    return object;
}

// Applies only the font attributes present, so an absent one keeps the inherited value. Example:
// size "10.5" is taken, "3" and "100" are refused, since the range is 4 to 96 points inclusive.
void ReportFileReader::readFont(FontSpec& font) {
    const QString family = attribute(QStringLiteral("font"));
    if (!family.isEmpty()) font.family = family;
    const QString size = attribute(QStringLiteral("size"));
    if (!size.isEmpty()) {
        bool ok = false;
        const double points = size.toDouble(&ok);
        if (!ok || points < 4 || points > 96) fail(QStringLiteral("size \"%1\" is not a font size from 4 to 96 points").arg(size));
        font.points = points;
    }
    font.bold = flag(QStringLiteral("bold"), font.bold);
    font.italic = flag(QStringLiteral("italic"), font.italic);
    font.underline = flag(QStringLiteral("underline"), font.underline);
}

// Returns the attribute's text. A required one fails when missing or empty; an optional one
// returns an empty string in both cases, so callers cannot tell the two apart.
QString ReportFileReader::attribute(const QString& name, bool required) {
    const auto attributes = m_xml.attributes();
    if (!attributes.hasAttribute(name)) {
        if (required) fail(QStringLiteral("the attribute \"%1\" is missing").arg(name));
        return {};
    }
    const QString value = attributes.value(name).toString();
    if (required && value.isEmpty()) fail(QStringLiteral("the attribute \"%1\" is empty").arg(name));
    return value;
}

// Parses a whole number of twips in the range ±100000. An empty or missing optional attribute
// gives fallback; "1.5" or "200000" is a fault.
int ReportFileReader::number(const QString& name, bool required, int fallback) {
    const QString text = attribute(name, required);
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < -100000 || value > 100000)
        fail(QStringLiteral("the attribute \"%1\" is \"%2\", not a whole number of twips").arg(name, text));
    return value;
}

// Only lowercase "true" and "false" are accepted; "True" or "1" is a fault, and an absent or empty
// attribute gives fallback.
bool ReportFileReader::flag(const QString& name, bool fallback) {
    const QString text = attribute(name);
    if (text.isEmpty()) return fallback;
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    fail(QStringLiteral("the attribute \"%1\" is \"%2\", not true or false").arg(name, text));
}

// Names compare exactly, so a wrongly cased attribute is refused; it checks the attributes of the
// current element, so it must run before any reading moves past the start tag.
void ReportFileReader::allowAttributes(const QStringList& allowed) {
    for (const auto& attribute : m_xml.attributes())
        if (!allowed.contains(attribute.name().toString()))
            fail(QStringLiteral("the attribute \"%1\" is not allowed here").arg(attribute.name()));
}

// Must run while the element's start tag is current; fail() then reports that element and its
// start line even after its children were read.
void ReportFileReader::enter() {
    m_element = m_xml.name().toString();
    m_elementLine = m_xml.lineNumber();
}

void ReportFileReader::fail(const QString& what) const { failAt(m_elementLine, m_element, what); }

// Uses the reader's current line, not the line recorded by enter().
void ReportFileReader::failXml() const { failAt(m_xml.lineNumber(), QString(), m_xml.errorString()); }

void ReportFileReader::failAt(qint64 line, const QString& element, const QString& what) const {
    const QString where = element.isEmpty() ? QString() : QStringLiteral(", element <%1>").arg(element);
    throw Error(ErrorNumber::BadFileFormat, QStringLiteral("The report file \"%1\" is not valid: line %2%3: %4")
                                                .arg(QDir::toNativeSeparators(m_path))
                                                .arg(line)
                                                .arg(where, what));
}

} // namespace ward::reportengine
