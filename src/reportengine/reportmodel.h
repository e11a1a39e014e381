#pragma once

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPageSize>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace ward::reportengine {

// Every length of a report is in twips, 1440 to the inch.

// Kind numbers of the objects placed in a section. Callers rely on 5 marking a subreport.
enum class ObjectKind { Field = 1, Text = 2, Line = 3, Box = 4, Subreport = 5, Picture = 6 };

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Where a field takes its value from.
struct FieldSource {
    enum class From { Column, Parameter, Host, PageNumber, PageCount, PageNofM, PrintDate, Title };
    From from = From::Column;
    QString table;  // From::Column
    QString name;   // the column, the parameter or the host value
};

// Values the program running a report knows and the database does not (the hospital's name and
// address, say). Fields show them as "host:Name"; an unknown name shows as empty.
class ReportHostValues {
public:
    using Provider = std::function<QString(const QString& name)>;
    static void setProvider(Provider provider);
    static QString value(const QString& name);
};

// One object placed in a section. Which members matter depends on the kind.
class ReportObject {
public:
    ObjectKind kind = ObjectKind::Text;
    QRect rect;                 // text, field, box, picture, subreport
    QLine line;                 // line
    QString text;               // text: the words; field: what to show for an empty value
    FieldSource source;         // field
    QString format;             // field: date format for date values
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    // Text: wrap and push what is below further down. A field does so whenever its value needs
    // more room than its box: a field never cuts what it shows.
    bool canGrow = false;
    int penWidth = 15;          // line and box
    QImage picture;             // picture
    QString subreportName;      // subreport

    int Kind() const { return static_cast<int>(kind); }
    QString SubreportName() const { return subreportName; }
};

enum class SectionKind { ReportHeader, PageHeader, Detail, NoData, ReportFooter, PageFooter };

class Section {
public:
    SectionKind kind = SectionKind::Detail;
    int height = 0;
    QString table;         // detail: repeated per row of this table; noData: printed when it has none
    QString title;         // an entry of the viewer's group tree
    bool keepTogether = true;
    QList<ReportObject> objects;

    const QList<ReportObject>& ReportObjects() const { return objects; }
};

// A parameter field: the caller gives it its current value before the report runs.
class ParameterField {
public:
    explicit ParameterField(QString name, QVariant defaultValue = {})
        : m_name(std::move(name)), m_default(std::move(defaultValue)) {}

    const QString& name() const { return m_name; }
    void setCurrentValue(const QVariant& value) { m_value = value; m_hasValue = true; }
    bool hasCurrentValue() const { return m_hasValue; }
    // The current value, or the field's default (NULL unless the file gives one).
    QVariant value() const { return m_hasValue ? m_value : m_default; }

private:
    QString m_name;
    QVariant m_default;
    QVariant m_value;
    bool m_hasValue = false;
};

struct TableLogon {
    QString server;
    QString database;
    QString userId;
    QString password;
};

// A table of the report: the rows of one named query of the catalogue, read through the
// connection its logon opens.
class Table {
public:
    Table(QString name, QString queryName) : m_name(std::move(name)), m_query(std::move(queryName)) {}

    const QString& name() const { return m_name; }
    const QString& queryName() const { return m_query; }

    void ApplyLogOnInfo(const QString& server, const QString& database, const QString& userId,
                        const QString& password);
    bool isLoggedOn() const { return m_loggedOn; }
    const TableLogon& logon() const { return m_logon; }

private:
    QString m_name;
    QString m_query;
    TableLogon m_logon;
    bool m_loggedOn = false;
};

// Default: the paper of the printer the report goes to, or the one the workstation's locale uses.
enum class PaperSize { Default, A4, Letter, Legal };

struct PageSetup {
    PaperSize paper = PaperSize::Default;
    bool landscape = false;
    QMargins margins{1080, 720, 1080, 720}; // left, top, right, bottom
    QPageSize pageSize() const;              // the paper, portrait
    QSize sizeTwips() const;                 // the paper as it lies
};

// A report, or a subreport of one. A default-constructed report is empty: no file, nothing on it.
class Report {
public:
    Report() = default;

    bool isEmpty() const { return m_fileName.isEmpty(); }
    const QString& fileName() const { return m_fileName; }
    const QString& title() const { return m_title; }
    const QString& name() const { return m_name; }
    const PageSetup& page() const { return m_page; }
    const FontSpec& defaultFont() const { return m_defaultFont; }

    QList<Table>& Tables() { return m_tables; }
    const QList<Table>& Tables() const { return m_tables; }
    QList<ParameterField>& ParameterFields() { return m_parameters; }
    const QList<ParameterField>& ParameterFields() const { return m_parameters; }
    const QList<Section>& Sections() const { return m_sections; }

    // The subreport of that name; throws ward::Error when the report has none of that name.
    Report& OpenSubreport(const QString& name);
    const QList<std::shared_ptr<Report>>& subreports() const { return m_subreports; }

    // A note printed under the report header when it is not empty.
    void setNoteText(const QString& text) { m_noteText = text; }
    const QString& noteText() const { return m_noteText; }

    // Whether printing shows its progress.
    void setDisplayProgressDialog(bool show) { m_progressDialog = show; }
    bool displayProgressDialog() const { return m_progressDialog; }

    // The parameter whose value names the printout's file (the admission number, say).
    const QString& keyParameter() const { return m_keyParameter; }
    QVariant parameterValue(const QString& name) const; // NULL for an unknown name

    // Runs the report and sends it to the printer (PDF when there is none). With `promptUser`
    // the print dialog opens first; cancelling it prints nothing.
    void PrintOut(bool promptUser);

private:
    friend class ReportFileReader;

    QString m_fileName;
    QString m_name;
    QString m_title;
    QString m_keyParameter;
    PageSetup m_page;
    FontSpec m_defaultFont;
    QList<ParameterField> m_parameters;
    QList<Table> m_tables;
    QList<Section> m_sections;
    QList<std::shared_ptr<Report>> m_subreports;
    QString m_noteText;
    bool m_progressDialog = true;
};

// Opens report files.
class ReportApplication {
public:
    // Open option 1 opens a private copy of the file's report: nothing is shared with earlier
    // openings. It is the only option there is; any other is refused.
    static constexpr int OpenPrivateCopy = 1;

    std::shared_ptr<Report> OpenReport(const QString& path, int openOption = OpenPrivateCopy) const;
};

} // namespace ward::reportengine
