/*
 * Tests the report engine end to end: each test writes an XML report file into a temporary folder,
 * opens it through ReportApplication, logs its tables onto a SQLite fixture of 120 readings, and
 * then runs, previews or prints it. The checks read the laid-out draw items, the Error thrown, PDF
 * files read back through pdftotext and pdfinfo, or the viewer's child widgets. initTestCase
 * builds the fixture, registers the catalogue queries and points ReportConnections and
 * PrintService at the test folder. Every test shares those settings, so tests that change paper,
 * PDF forcing or the opener put them back before they end.
 */
#include "base/error.h"
#include "db/qtsqllink.h"
#include "hospital/database/sqlitedialect.h"
#include "reportengine/reportdata.h"
#include "reportengine/reportlayout.h"
#include "reportengine/reportmodel.h"
#include "reportengine/reportprinting.h"
#include "reportengine/reportqueries.h"
#include "reportengine/reportviewer.h"
#include "startup/modalwindows.h"
#include "startup/printservice.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

using namespace ward;
using namespace ward::reportengine;

namespace {

// The text of every page, top to bottom, with page numbers filled in.
QStringList pageTexts(const RenderedReport& report, int page) {
    // The items are copied because the sort reorders them; stable_sort keeps items with the same
    // top and left in their drawn order.
    QVector<DrawItem> items = report.pages[page].items;
    // Orders by top edge and, on the same top, by left edge, so the list reads like the page:
    // header first, footer last.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.rect.top() < b.rect.top() || (a.rect.top() == b.rect.top() && a.rect.left() < b.rect.left());
    });
    QStringList texts;
    for (const DrawItem& item : items) {
        // Boxes, lines and pictures carry no text and are left out.
        if (item.type != DrawItem::Type::Text) continue;
        // Page values are filled in here, as the printout would: for page index 0 of a three-page
        // report the number item gives "1" and the count item gives "3".
        if (item.pageValue == DrawItem::PageValue::PageNumber) texts << QString::number(page + 1);
        else if (item.pageValue == DrawItem::PageValue::PageCount) texts << QString::number(report.pages.size());
        else texts << item.text;
    }
    return texts;
}

// Runs pdftotext with -layout and "-" as output, so the text comes back on standard output and no
// file is written.
QString pdfText(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Returns an empty string if the tool has not finished within 30 seconds, so the caller's
    // contains() checks fail instead of the test hanging.
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The logon's server is the data folder, its database the file.
std::unique_ptr<DbConnection> openFixture(const TableLogon& logon, const QString& name) {
    // Joins the logon's server folder and database name, e.g. the test folder and "ward.db" give
    // the fixture file's path.
    const QString file = QDir(logon.server).filePath(logon.database);
    // No connection is made for a file that does not exist; the empty pointer is what a refused
    // logon looks like to the engine.
    if (!QFileInfo::exists(file)) return {};
    // The caller's name becomes the Qt connection name, so each logon opened by the engine gets
    // its own QSqlDatabase connection.
    auto link = std::make_unique<QtSqlLink>(QStringLiteral("QSQLITE"), name);
    QSqlDatabase db = link->database();
    db.setDatabaseName(file);
    db.open();
    // Wraps the link in a DbConnection with the SQLite dialect that catalogue queries receive; the
    // user name and password of the logon are not used here.
    return std::make_unique<DbConnection>(std::move(link), std::make_shared<hospital::SqliteDialect>(), QString());
}

} // namespace

// QtTest runs the private slots in declaration order, with initTestCase once before all of them
// and cleanup after each one.
class tst_ReportEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aLogonIsOpenedOnceForManyReports();
    void badReportFiles_data();
    void badReportFiles();
    void missingReportFile();
    void modelAnswersWhatTheRunnerWalks();

    void detailRowsRepeatAndPaginate();
    void longTextContinuesOnTheNextPageLineByLine();
    void growingObjectsPushLaterObjectsDown_data();
    void growingObjectsPushLaterObjectsDown();
    void paperComesFromThePrinterOrTheLocale_data();
    void paperComesFromThePrinterOrTheLocale();
    void previewLeavesThePrintingSystemUnloaded();
    void pagesLaidOutOnOtherPaperAreLaidOutAgainForThePrintout();
    void subreportsAreLaidOutInline();
    void parameterWithoutValueBindsNull();
    void headerLeavingNoRoomIsAnError();
    void noteTextPrintsUnderTheReportHeader();

    void queriesRunReadOnly();
    void tableWithoutLogonIsRefused();
    void refusedLogonNamesTheTable();

    void printsToPdf();
    void viewerNavigatesZoomsAndJumpsFromTheGroupTree();
    void viewerSavesAPdfWholeOrKeepsTheEarlierFile();

private:
    // Writes the XML to the named file in the test folder and returns its path.
    QString writeReport(const QString& fileName, const QString& xml);
    QString reportWithRows();
    // Opens a private copy of the report and logs every table of it and of its subreports onto the
    // fixture.
    std::shared_ptr<Report> openLoggedOn(const QString& path);

    // Holds the database, every report file, the PDF output folder and saved PDFs; it is removed
    // with the test object.
    QTemporaryDir m_folder;
    QString m_databaseFile;
};

void tst_ReportEngine::initTestCase() {
    QVERIFY(m_folder.isValid());
    m_databaseFile = m_folder.filePath(QStringLiteral("ward.db"));
    {
        // A named connection keeps the fixture apart from Qt's default connection; the braces
        // destroy db and query before removeDatabase, which Qt needs to drop the connection
        // without warning that it is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(m_databaseFile);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // num is an integer primary key, so SQLite numbers the rows 1 to 120 in insertion order,
        // matching i.
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE readings (num INTEGER PRIMARY KEY, ward TEXT, reading TEXT)")));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO readings (ward, reading) VALUES (?, ?)")));
        for (int i = 1; i <= 120; ++i) {
            // Odd i goes to North and even i to South, so each ward has 60 readings: North has
            // 001, 003 … 119 and South 002, 004 … 120.
            query.addBindValue(i % 2 ? QStringLiteral("North") : QStringLiteral("South"));
            // Pads the number to three digits, e.g. i = 7 gives "Reading 007", so the text order
            // matches the numeric order.
            query.addBindValue(QStringLiteral("Reading %1").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));

    // Each entry names a query, lists the report parameters it binds, and builds its SQL from the
    // dialect, which these entries ignore.
    ReportQueries::add({QStringLiteral("test.readings"), {QStringLiteral("Ward")}, [](const SqlDialect&) {
                            return QStringLiteral("SELECT num, reading FROM readings WHERE ward = :Ward ORDER BY num");
                        }});
    // The count is aliased n so reports can read it as C.n.
    ReportQueries::add({QStringLiteral("test.count"), {QStringLiteral("Ward")}, [](const SqlDialect&) {
                            return QStringLiteral("SELECT count(*) AS n FROM readings WHERE ward = :Ward");
                        }});
    // A faulty catalogue entry that tries to write: the read-only logon must stop it.
    ReportQueries::add({QStringLiteral("test.writes"), {}, [](const SqlDialect&) {
                            return QStringLiteral("DELETE FROM readings");
                        }});

    // Every logon the engine opens goes through openFixture unless a test installs another opener.
    ReportConnections::setOpener(openFixture);
    // Printouts go to PDF files in the test folder, where PrintService records their paths.
    PrintService::setForcePdf(true);
    PrintService::setPdfFolder(m_folder.filePath(QStringLiteral("pdf")));
}

// Empties the written-file list so that a test counting or taking the last written file sees only
// its own printouts.
void tst_ReportEngine::cleanup() { PrintService::clearWrittenFiles(); }

QString tst_ReportEngine::writeReport(const QString& fileName, const QString& xml) {
    const QString path = m_folder.filePath(fileName);
    QFile file(path);
    // Returns an empty path if the file cannot be opened; Truncate lets tests reuse names such as
    // rows.rpt with new content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(xml.toUtf8());
    return path;
}

// A list of readings: a header, one detail row per reading of the ward, the count at the end.
QString tst_ReportEngine::reportWithRows() {
    // The key parameter Ward defaults to North, so without a value set the detail rows are the 60
    // odd readings and C.n is 60. With margins of 1000 and a page footer 400 high, the footer
    // starts 1400 twips above the bottom edge. The report header and footer carry the titles Start
    // and Totals that the viewer's group tree shows.
    return QStringLiteral(R"(<?xml version="1.0"?>
<report format="1" title="Readings" margins="1000 1000 1000 1000" key="Ward">
  <parameter name="Ward" default="North"/>
  <table name="R" query="test.readings"/>
  <table name="C" query="test.count"/>
  <section kind="pageHeader" height="400">
    <text left="0" top="0" width="5000" height="300" bold="true">READINGS OF THE WARD</text>
  </section>
  <section kind="reportHeader" height="400" title="Start">
    <field left="0" top="0" width="5000" height="300" source="param:Ward"/>
  </section>
  <section kind="detail" table="R" height="300" title="">
    <field left="0" top="0" width="4000" height="280" source="R.reading"/>
  </section>
  <section kind="reportFooter" height="400" title="Totals">
    <text left="0" top="0" width="1000" height="300">Count</text>
    <field left="1000" top="0" width="1000" height="300" source="C.n"/>
  </section>
  <section kind="pageFooter" height="400">
    <text left="0" top="0" width="600" height="300">Page</text>
    <field left="600" top="0" width="400" height="300" source="special:PageNumber"/>
    <text left="1000" top="0" width="300" height="300">of</text>
    <field left="1300" top="0" width="400" height="300" source="special:PageCount"/>
  </section>
</report>)");
}

std::shared_ptr<Report> tst_ReportEngine::openLoggedOn(const QString& path) {
    // OpenPrivateCopy gives this opening its own parameter values and logons.
    auto report = ReportApplication().OpenReport(path, ReportApplication::OpenPrivateCopy);
    // The server is the test folder and the database the file name, which openFixture joins into
    // the fixture's path.
    for (Table& table : report->Tables())
        table.ApplyLogOnInfo(m_folder.path(), QStringLiteral("ward.db"), QStringLiteral("sa"), QStringLiteral("secret"));
    // Subreport tables need their own logon; without it a subreport table is refused like any
    // other.
    for (const auto& subreport : report->subreports())
        for (Table& table : subreport->Tables())
            table.ApplyLogOnInfo(m_folder.path(), QStringLiteral("ward.db"), QStringLiteral("sa"), QStringLiteral("secret"));
    return report;
}

// Each row is a broken report file and a fragment the BadFileFormat message must contain after the
// file name.
void tst_ReportEngine::badReportFiles_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected"); // part of the message, after the file name

    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<report format=\"1\" title=\"T\">\n");
    QTest::newRow("not xml") << QStringLiteral("this is not a report") << QStringLiteral("line 1");
    QTest::newRow("empty") << QString() << QStringLiteral("line 1");
    QTest::newRow("document type with entities")
        << QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE report [<!ENTITY a \"aaaa\">]>\n<report format=\"1\"/>")
        << QStringLiteral("line 2: a document type declaration is not allowed");
    QTest::newRow("other document") << QStringLiteral("<html/>") << QStringLiteral("<html>, not <report>");
    QTest::newRow("unclosed element") << head + QStringLiteral("<section kind=\"detail\" height=\"10\">\n</report>")
                                      << QStringLiteral("line 4");
    QTest::newRow("newer format") << QStringLiteral("<report format=\"2\"/>") << QStringLiteral("format version 2");
    QTest::newRow("unknown element") << head + QStringLiteral("<script>rm</script>\n</report>")
                                     << QStringLiteral("line 3, element <script>: the element <script> is not allowed");
    QTest::newRow("sql of its own") << head + QStringLiteral("<table name=\"x\" query=\"test.count\" sql=\"DELETE FROM readings\"/>\n</report>")
                                    << QStringLiteral("line 3, element <table>: the attribute \"sql\" is not allowed");
    QTest::newRow("query not in the catalogue")
        << head + QStringLiteral("<table name=\"x\" query=\"DELETE FROM readings\"/>\n</report>")
        << QStringLiteral("names the query \"DELETE FROM readings\", which this program does not have");
    // test.count binds Ward, but this report declares no such parameter, so the table is refused
    // when the file is read.
    QTest::newRow("query parameter not declared") << head + QStringLiteral("<table name=\"x\" query=\"test.count\"/>\n</report>")
                                                  << QStringLiteral("needs the parameter \"Ward\"");
    QTest::newRow("missing attribute") << head + QStringLiteral("<section kind=\"detail\"/>\n</report>")
                                       << QStringLiteral("line 3, element <section>: the attribute \"height\" is missing");
    QTest::newRow("not a number")
        << head + QStringLiteral("<section kind=\"detail\" height=\"tall\"/>\n</report>")
        << QStringLiteral("the attribute \"height\" is \"tall\", not a whole number");
    QTest::newRow("unknown section kind") << head + QStringLiteral("<section kind=\"groupHeader\" height=\"1\"/>\n</report>")
                                          << QStringLiteral("the section kind \"groupHeader\" is unknown");
    QTest::newRow("field of an undeclared table")
        << head + QStringLiteral("<section kind=\"detail\" height=\"9\">\n<field left=\"0\" top=\"0\" width=\"9\" height=\"9\" source=\"X.y\"/>\n</section>\n</report>")
        << QStringLiteral("line 4, element <field>: the table \"X\" is not declared");
    QTest::newRow("undefined subreport")
        << head + QStringLiteral("<section kind=\"detail\" height=\"9\">\n<subreport left=\"0\" top=\"0\" width=\"9\" height=\"9\" name=\"Gone\"/>\n</section>\n</report>")
        << QStringLiteral("line 3, element <section>: the subreport \"Gone\" has no <subreportDefinition>");
    QTest::newRow("nested subreport")
        << head + QStringLiteral("<subreportDefinition name=\"A\">\n<section kind=\"detail\" height=\"9\">\n<subreport left=\"0\" top=\"0\" width=\"9\" height=\"9\" name=\"A\"/>\n</section>\n</subreportDefinition>\n</report>")
        << QStringLiteral("line 5, element <subreport>: a subreport cannot hold another subreport");
    // The element's content is not PNG data, so the file is rejected when it is read.
    QTest::newRow("picture that is no picture")
        << head + QStringLiteral("<section kind=\"detail\" height=\"9\">\n<picture left=\"0\" top=\"0\" width=\"9\" height=\"9\">AAAA</picture>\n</section>\n</report>")
        << QStringLiteral("line 4, element <picture>: the picture is not a PNG picture");
}

void tst_ReportEngine::badReportFiles() {
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    const QString path = writeReport(QStringLiteral("bad.rpt"), xml);
    // QFAIL is reached only if OpenReport returns; a thrown Error skips it and goes to the checks
    // below.
    try {
        ReportApplication().OpenReport(path);
        QFAIL("a faulty report file was accepted");
    } catch (const Error& error) {
        QCOMPARE(error.number(), ErrorNumber::BadFileFormat);
        // The message names the file with native separators, so the path is converted before the
        // comparison.
        QVERIFY2(error.description().contains(QDir::toNativeSeparators(path)), qPrintable(error.description()));
        QVERIFY2(error.description().contains(expected), qPrintable(error.description()));
    }
}

void tst_ReportEngine::missingReportFile() {
    const QString path = m_folder.filePath(QStringLiteral("Nowhere.rpt"));
    try {
        // A file that does not exist is FileNotFound, not BadFileFormat, and its message holds the
        // path.
        ReportApplication().OpenReport(path);
        QFAIL("a missing report file was opened");
    } catch (const Error& error) {
        QCOMPARE(error.number(), ErrorNumber::FileNotFound);
        QVERIFY(error.description().contains(path));
    }
    // Passing 2 as the open option throws even though the file itself is valid.
    QVERIFY_THROWS_EXCEPTION(Error, ReportApplication().OpenReport(writeReport(QStringLiteral("ok.rpt"), reportWithRows()), 2));
}

void tst_ReportEngine::modelAnswersWhatTheRunnerWalks() {
    // Two parameters, a report header holding a text, a subreport and a line, and one subreport
    // definition with its own parameter and table.
    const QString path = writeReport(QStringLiteral("model.rpt"), QStringLiteral(R"(<report format="1" title="M">
  <parameter name="First"/><parameter name="Second"/>
  <section kind="reportHeader" height="100">
    <text left="0" top="0" width="10" height="10">a</text>
    <subreport left="0" top="0" width="10" height="10" name="Inner"/>
    <line x1="0" y1="0" x2="10" y2="0"/>
  </section>
  <subreportDefinition name="Inner">
    <parameter name="Ward"/>
    <table name="R" query="test.readings"/>
    <section kind="detail" table="R" height="10"><field left="0" top="0" width="10" height="10" source="R.reading"/></section>
  </subreportDefinition>
</report>)"));
    auto report = ReportApplication().OpenReport(path);
    QCOMPARE(report->ParameterFields().size(), 2);
    QCOMPARE(report->ParameterFields()[1].name(), QStringLiteral("Second"));
    QList<int> kinds;
    // Collects the kind of every object of every section in document order: the text, the
    // subreport, the line.
    for (const Section& section : report->Sections())
        for (const ReportObject& object : section.ReportObjects()) kinds << object.Kind();
    QCOMPARE(kinds, (QList<int>{2, 5, 3}));
    QCOMPARE(report->Sections()[0].ReportObjects()[1].SubreportName(), QStringLiteral("Inner"));
    // The name is given in lower case yet finds "Inner", while "Outer" matches no definition and
    // throws.
    Report& inner = report->OpenSubreport(QStringLiteral("inner"));
    QCOMPARE(inner.Tables().size(), 1);
    QCOMPARE(inner.ParameterFields()[0].name(), QStringLiteral("Ward"));
    QVERIFY_THROWS_EXCEPTION(Error, report->OpenSubreport(QStringLiteral("Outer")));

    // Opening again gives a private copy: values given to one opening stay out of the next.
    report->ParameterFields()[0].setCurrentValue(QStringLiteral("x"));
    // A fresh opening of the same path has no current value although the earlier opening was given
    // one.
    QVERIFY(!ReportApplication().OpenReport(path)->ParameterFields()[0].hasCurrentValue());
}

void tst_ReportEngine::detailRowsRepeatAndPaginate() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    // No parameter value is set, so the default North applies.
    const RenderedReport rendered = RunReport(*report);
    QVERIFY(rendered.pages.size() >= 2);

    QStringList readings;
    for (int page = 0; page < rendered.pages.size(); ++page) {
        const QStringList texts = pageTexts(rendered, page);
        // Every page starts with the page header and ends with the four page-footer items, e.g.
        // page index 1 of 3 ends "Page", "2", "of", "3".
        QCOMPARE(texts.first(), QStringLiteral("READINGS OF THE WARD"));
        QCOMPARE(texts.mid(texts.size() - 4),
                 (QStringList{QStringLiteral("Page"), QString::number(page + 1), QStringLiteral("of"),
                              QString::number(rendered.pages.size())}));
        for (const QString& text : texts)
            if (text.startsWith(QLatin1String("Reading"))) readings << text;
        // Nothing of the body reaches into the page footer.
        const double footerTop = rendered.pageSize.height() - 1000 - 400;
        for (const DrawItem& item : rendered.pages[page].items)
            if (item.text.startsWith(QLatin1String("Reading"))) QVERIFY(item.rect.bottom() <= footerTop + 0.01);
    }
    QStringList expected;
    for (int i = 1; i <= 120; i += 2) expected << QStringLiteral("Reading %1").arg(i, 3, 10, QLatin1Char('0'));
    // The odd readings in order, once each, across all pages: no row is lost or repeated at a page
    // break.
    QCOMPARE(readings, expected);
    const QStringList last = pageTexts(rendered, static_cast<int>(rendered.pages.size()) - 1);
    // The report footer's count for North, 60, is on the last page.
    QVERIFY(last.contains(QStringLiteral("60")));
}

void tst_ReportEngine::longTextContinuesOnTheNextPageLineByLine() {
    QStringList sentences;
    // 150 numbered sentences, joined by newlines into one parameter value, give a field far taller
    // than one page.
    for (int i = 1; i <= 150; ++i) sentences << QStringLiteral("Line%1 of the course in the ward.").arg(i);
    // keepTogether="false" lets the detail section split across pages, and grow="true" lets the
    // field take as many lines as the value has.
    const QString path = writeReport(QStringLiteral("long.rpt"), QStringLiteral(R"(<report format="1" title="Long">
  <parameter name="Course"/>
  <section kind="pageHeader" height="500"><text left="0" top="0" width="5000" height="300">HEADER</text></section>
  <section kind="detail" height="600" keepTogether="false">
    <text left="0" top="0" width="5000" height="300">COURSE</text>
    <field left="0" top="300" width="9000" height="280" grow="true" source="param:Course"/>
  </section>
  <section kind="detail" height="300"><text left="0" top="0" width="5000" height="300">AFTER</text></section>
  <section kind="pageFooter" height="300"><field left="0" top="0" width="900" height="280" source="special:PageNumber"/></section>
</report>)"));
    auto report = openLoggedOn(path);
    // The value is set after logon and before the run; the field reads it through param:Course.
    report->ParameterFields()[0].setCurrentValue(sentences.join(u'\n'));
    const RenderedReport rendered = RunReport(*report);
    QVERIFY(rendered.pages.size() >= 2);

    QStringList lines;
    // The test takes 720 as the default margin: the body starts below margin plus the 500 page
    // header and ends above margin plus the 300 page footer.
    const double bodyTop = 720 + 500, bodyBottom = rendered.pageSize.height() - 720 - 300;
    for (int page = 0; page < rendered.pages.size(); ++page) {
        QCOMPARE(pageTexts(rendered, page).first(), QStringLiteral("HEADER"));
        for (const DrawItem& item : rendered.pages[page].items) {
            if (!item.text.startsWith(QLatin1String("Line"))) continue;
            QVERIFY(item.rect.top() >= bodyTop - 0.01);
            QVERIFY(item.rect.bottom() <= bodyBottom + 0.01);
            lines << item.text;
        }
    }
    QCOMPARE(lines, sentences); // every line once, in order, none cut in two
    const QStringList last = pageTexts(rendered, static_cast<int>(rendered.pages.size()) - 1);
    // On the last page AFTER comes right after the final sentence, so the next section follows
    // where the long field ended.
    QCOMPARE(last.indexOf(QStringLiteral("AFTER")), last.indexOf(sentences.last()) + 1);
}

void tst_ReportEngine::growingObjectsPushLaterObjectsDown_data() {
    QTest::addColumn<QString>("grow");
    QTest::newRow("a field told to grow") << QStringLiteral(R"(grow="true")");
    // With no grow attribute the field still grows, so both rows expect the same movement.
    QTest::newRow("a field never cuts its value") << QString();
}

void tst_ReportEngine::growingObjectsPushLaterObjectsDown() {
    QFETCH(QString, grow);
    // The field is 240 high; BESIDE sits beside it, BELOW and the box below it, and NEXT is in the
    // following section.
    const QString path = writeReport(QStringLiteral("grow.rpt"), QStringLiteral(R"(<report format="1" title="G">
  <parameter name="Text"/>
  <section kind="detail" height="1000">
    <field left="0" top="0" width="2000" height="240" %1 source="param:Text"/>
    <text left="3000" top="0" width="2000" height="240">BESIDE</text>
    <text left="0" top="400" width="2000" height="240">BELOW</text>
    <box left="0" top="700" width="2000" height="200"/>
  </section>
  <section kind="detail" height="300"><text left="0" top="0" width="2000" height="240">NEXT</text></section>
</report>)").arg(grow));
    // Runs the report with the given number of lines and returns the top of the first-page item
    // with that text, boxes keyed as "box"; an item not found gives 0.
    auto position = [&](const QString& text, int lines) {
        auto report = openLoggedOn(path);
        report->ParameterFields()[0].setCurrentValue(QStringList(lines, QStringLiteral("word")).join(u'\n'));
        const RenderedReport rendered = RunReport(*report);
        QHash<QString, double> tops;
        for (const DrawItem& item : rendered.pages[0].items)
            tops.insert(item.type == DrawItem::Type::Box ? QStringLiteral("box") : item.text, item.rect.top());
        return tops.value(text);
    };
    // The movement of BELOW between a one-line and a six-line value measures how much the field
    // grew.
    const double growth = position(QStringLiteral("BELOW"), 6) - position(QStringLiteral("BELOW"), 1);
    QVERIFY(growth > 800); // five more lines of 10-point text
    // An object beside the growing field keeps its place; only objects below it move.
    QCOMPARE(position(QStringLiteral("BESIDE"), 6), position(QStringLiteral("BESIDE"), 1));
    // The box and the next section move by exactly the same amount as BELOW, so the growth pushes
    // everything after it down alike.
    QCOMPARE(position(QStringLiteral("box"), 6) - position(QStringLiteral("box"), 1), growth);
    QCOMPARE(position(QStringLiteral("NEXT"), 6) - position(QStringLiteral("NEXT"), 1), growth);
}

void tst_ReportEngine::paperComesFromThePrinterOrTheLocale_data() {
    QTest::addColumn<QString>("paper");     // as the report file names it
    // The paper the test pretends the printer or locale reports.
    QTest::addColumn<QPageSize::PageSizeId>("chosen"); // the printer's or the locale's
    QTest::addColumn<QSize>("twips");
    // Letter at 1440 twips per inch: 8.5 x 11 inches gives 12240 x 15840.
    QTest::newRow("default on letter") << QString() << QPageSize::Letter << QSize(12240, 15840);
    QTest::newRow("default on A4") << QStringLiteral(R"(paper="default")") << QPageSize::A4 << QSize(11906, 16838);
    // A paper named by the report is used even when the printer reports A4.
    QTest::newRow("a report's own paper") << QStringLiteral(R"(paper="Legal")") << QPageSize::A4 << QSize(12240, 20160);
}

void tst_ReportEngine::paperComesFromThePrinterOrTheLocale() {
    QFETCH(QString, paper);
    QFETCH(QPageSize::PageSizeId, chosen);
    QFETCH(QSize, twips);
    // The guard resets to an empty QPageSize when the test ends, even after a failed check.
    PrintService::setPaper(QPageSize(chosen));
    const auto restore = qScopeGuard([] { PrintService::setPaper(QPageSize()); });
    auto report = openLoggedOn(writeReport(QStringLiteral("paper.rpt"), QStringLiteral(R"(<report format="1" title="Paper" %1>
  <section kind="detail" height="300"><text left="0" top="0" width="2000" height="240">PAPER</text></section>
</report>)").arg(paper)));
    // The laid-out page size is checked first, then the printed file.
    QCOMPARE(RunReport(*report).pageSize.toSize(), twips);
    report->setDisplayProgressDialog(false);
    // With PDF forced, PrintOut writes a file whose path is the last one in writtenFiles.
    report->PrintOut(false);
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {PrintService::writtenFiles().constLast()});
    QVERIFY(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // pdfinfo gives points, a twentieth of the twips size, e.g. 12240 x 15840 twips is 612 x 792
    // pts.
    QVERIFY2(info.contains(QStringLiteral("Page size:       %1 x %2 pts").arg(qRound(twips.width() / 20.0)).arg(qRound(twips.height() / 20.0))),
             qPrintable(info));
}

// Asking the printer for its paper loads the printing system's libraries for the rest of the
// session; a preview needs none of them.
void tst_ReportEngine::previewLeavesThePrintingSystemUnloaded() {
    // Reads the process's memory map, a Linux file, and looks for a library path holding
    // "/printsupport/".
    const auto printingSystemLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/printsupport/");
    };
    QVERIFY2(!printingSystemLoaded(), "loaded before the test");
    // With PDF forcing off the print service would ask the real printer; the guard turns forcing
    // back on for later tests.
    PrintService::setForcePdf(false);
    const auto restore = qScopeGuard([] { PrintService::setForcePdf(true); });
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    ReportViewer viewer;
    viewer.setReportSource(report);
    // Laying the report out for the viewer must produce its pages without loading those libraries.
    viewer.ViewReport();
    QVERIFY(viewer.pageCount() >= 2);
    QVERIFY(!printingSystemLoaded());
}

void tst_ReportEngine::pagesLaidOutOnOtherPaperAreLaidOutAgainForThePrintout() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    report->setDisplayProgressDialog(false);
    const auto restore = qScopeGuard([] { PrintService::setPaper(QPageSize()); });
    // The first layout is made on Legal paper.
    PrintService::setPaper(QPageSize(QPageSize::Legal));
    RenderedReport rendered = RunReport(*report);
    const qsizetype legalPages = rendered.pages.size();
    // The printout turns out to go on shorter paper, as when the printer is asked only as it prints.
    PrintService::setPaper(QPageSize(QPageSize::A5));
    // Printing on A5 lays the same RenderedReport out again in place, so its size and page list
    // change.
    PrintThroughService(rendered, *report, false);
    // A5 in twips; divided by 20 and rounded this is 420 x 595 pts, which pdfinfo must report.
    QCOMPARE(rendered.pageSize.toSize(), QSize(8391, 11906));
    // Shorter paper holds fewer rows per page, so the report needs more pages than on Legal.
    QVERIFY(rendered.pages.size() > legalPages);
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {PrintService::writtenFiles().constLast()});
    QVERIFY(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // The PDF holds as many pages as the new layout, not the Legal one.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(rendered.pages.size()))), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Page size:       420 x 595 pts")), qPrintable(info));
}

void tst_ReportEngine::subreportsAreLaidOutInline() {
    // The subreport's Ward defaults to South, so it lists the 60 even readings between BEFORE and
    // AFTER.
    const QString path = writeReport(QStringLiteral("sub.rpt"), QStringLiteral(R"(<report format="1" title="S">
  <section kind="detail" height="900">
    <text left="0" top="0" width="3000" height="240">BEFORE</text>
    <subreport left="500" top="300" width="5000" height="300" name="South"/>
    <text left="0" top="650" width="3000" height="240">AFTER</text>
  </section>
  <subreportDefinition name="South">
    <parameter name="Ward" default="South"/>
    <table name="R" query="test.readings"/>
    <section kind="detail" table="R" height="250"><field left="0" top="0" width="3000" height="240" source="R.reading"/></section>
  </subreportDefinition>
</report>)"));
    const RenderedReport rendered = RunReport(*openLoggedOn(path));
    QStringList all;
    for (int page = 0; page < rendered.pages.size(); ++page) all << pageTexts(rendered, page);
    QCOMPARE(all.first(), QStringLiteral("BEFORE"));
    // The subreport's rows follow BEFORE at once: index 1 is the first even reading and index 60
    // the last.
    QCOMPARE(all.at(1), QStringLiteral("Reading 002"));
    QCOMPARE(all.at(60), QStringLiteral("Reading 120"));
    // AFTER, at top 650 in the section, is pushed below all 60 subreport rows and comes last.
    QCOMPARE(all.last(), QStringLiteral("AFTER"));
    for (const DrawItem& item : rendered.pages[0].items)
        if (item.text.startsWith(QLatin1String("Reading"))) QCOMPARE(item.rect.left(), 1080.0 + 500); // the default left margin + the object's offset
}

// Reports of the same logon share its connection; another password is another logon.
void tst_ReportEngine::aLogonIsOpenedOnceForManyReports() {
    int opened = 0;
    // Counts each call to the opener; it is replaced before this test returns, so the captured
    // counter is never used after it is gone.
    ReportConnections::setOpener([&opened](const TableLogon& logon, const QString& name) {
        ++opened;
        return openFixture(logon, name);
    });
    const QString path = writeReport(QStringLiteral("rows.rpt"), reportWithRows());
    RunReport(*openLoggedOn(path));
    RunReport(*openLoggedOn(path));
    // Two runs with the same logon share one connection, so the opener runs once.
    QCOMPARE(opened, 1);

    auto otherLogon = openLoggedOn(path);
    for (Table& table : otherLogon->Tables())
        table.ApplyLogOnInfo(m_folder.path(), QStringLiteral("ward.db"), QStringLiteral("sa"), QStringLiteral("other"));
    RunReport(*otherLogon);
    QCOMPARE(opened, 2);

    ReportConnections::setOpener(openFixture); // closes the two
    RunReport(*openLoggedOn(path));
    // The count stays at 2 because the counting opener is no longer installed, though the run
    // opens a new connection.
    QCOMPARE(opened, 2);
}

void tst_ReportEngine::parameterWithoutValueBindsNull() {
    const QString path = writeReport(QStringLiteral("nullparam.rpt"), QStringLiteral(R"(<report format="1" title="N">
  <parameter name="Ward"/>
  <table name="C" query="test.count"/>
  <section kind="detail" height="300"><field left="0" top="0" width="3000" height="240" source="C.n"/></section>
</report>)"));
    auto report = openLoggedOn(path);
    // With no value, Ward is bound as SQL NULL, and "ward = NULL" matches no row, so the count is
    // 0.
    QCOMPARE(pageTexts(RunReport(*report), 0), QStringList{QStringLiteral("0")});
    report->ParameterFields()[0].setCurrentValue(QStringLiteral("North"));
    // With North bound the same report counts 60.
    QCOMPARE(pageTexts(RunReport(*report), 0), QStringList{QStringLiteral("60")});
}

void tst_ReportEngine::headerLeavingNoRoomIsAnError() {
    const QString path = writeReport(QStringLiteral("tallheader.rpt"), QStringLiteral(R"(<report format="1" title="Tall">
  <section kind="pageHeader" height="16000"><text left="0" top="0" width="900" height="240">H</text></section>
  <section kind="detail" height="300"><text left="0" top="0" width="900" height="240">D</text></section>
</report>)"));
    try {
        RunReport(*openLoggedOn(path));
        QFAIL("a page without room for its body was laid out");
    } catch (const Error& error) {
        // The message names the report by its title.
        QVERIFY(error.description().contains(QStringLiteral("\"Tall\" leave no room")));
    }
}

void tst_ReportEngine::noteTextPrintsUnderTheReportHeader() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    report->setNoteText(QStringLiteral("Copy for the ward"));
    QStringList texts = pageTexts(RunReport(*report), 0);
    // Index 0 is the page header; the note comes after the report header's "North" and before the
    // first detail row.
    QCOMPARE(texts.mid(1, 3), (QStringList{"North", "Copy for the ward", "Reading 001"}));
    report->setNoteText(QString());
    texts = pageTexts(RunReport(*report), 0);
    // Clearing the note removes its line entirely.
    QCOMPARE(texts.mid(1, 2), (QStringList{"North", "Reading 001"}));
}

void tst_ReportEngine::queriesRunReadOnly() {
    const QString path = writeReport(QStringLiteral("writes.rpt"), QStringLiteral(R"(<report format="1" title="W">
  <table name="W" query="test.writes"/>
</report>)"));
    auto report = openLoggedOn(path);
    // The read-only logon makes the delete fail, and the run throws.
    QVERIFY_THROWS_EXCEPTION(Error, RunReport(*report));
    auto check = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    // The count of 60 for North proves no reading was deleted; the inner run supplies the page
    // count for the outer one.
    const QStringList last = pageTexts(RunReport(*check), static_cast<int>(RunReport(*check).pages.size()) - 1);
    QVERIFY(last.contains(QStringLiteral("60")));
}

void tst_ReportEngine::tableWithoutLogonIsRefused() {
    // Opened without logon info, so no table has a logon.
    auto report = ReportApplication().OpenReport(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    try {
        RunReport(*report);
        QFAIL("a table without logon was read");
    } catch (const Error& error) {
        // The message names the table R and says it is not logged on.
        QVERIFY2(error.description().contains(QStringLiteral("\"R\"")), qPrintable(error.description()));
        QVERIFY(error.description().contains(QStringLiteral("not logged on")));
    }
}

void tst_ReportEngine::refusedLogonNamesTheTable() {
    auto report = ReportApplication().OpenReport(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    for (Table& table : report->Tables())
        table.ApplyLogOnInfo(m_folder.path(), QStringLiteral("no-such.db"), QStringLiteral("sa"), QStringLiteral("hush-hush"));
    try {
        RunReport(*report);
        QFAIL("a refused logon was not reported");
    } catch (const Error& error) {
        QVERIFY(error.description().contains(QStringLiteral("no-such.db")));
        // The refusal names the database but must never repeat the password.
        QVERIFY(!error.description().contains(QStringLiteral("hush-hush")));
    }
}

void tst_ReportEngine::printsToPdf() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    // South selects the even readings, and its value appears in the file name.
    report->ParameterFields()[0].setCurrentValue(QStringLiteral("South"));
    report->setDisplayProgressDialog(false);
    report->PrintOut(false);
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    const QString file = PrintService::writtenFiles().first();
    // The file name starts with the report title and the key parameter's value.
    QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("Readings-South-")));
    const QString text = pdfText(file);
    QVERIFY2(text.contains(QStringLiteral("Reading 002")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("Reading 120")));
    // Reading 001 is a North reading and must not appear in a South report.
    QVERIFY(!text.contains(QStringLiteral("Reading 001")));
    QVERIFY(text.contains(QStringLiteral("READINGS OF THE WARD")));
}

void tst_ReportEngine::viewerNavigatesZoomsAndJumpsFromTheGroupTree() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    ReportViewer viewer;
    viewer.resize(800, 600);
    viewer.setReportSource(report);
    viewer.setDisplayGroupTree(true);
    viewer.setEnableGroupTree(true);
    viewer.show();
    viewer.ViewReport();
    viewer.Zoom(100);
    const int pages = viewer.pageCount();
    QVERIFY(pages >= 2);
    // The viewer's widgets and actions are found by object name; the label counts pages from 1.
    auto* label = viewer.findChild<QLabel*>(QStringLiteral("pageLabel"));
    QCOMPARE(label->text(), QStringLiteral("Page 1 of %1").arg(pages));

    viewer.findChild<QAction*>(QStringLiteral("nextPage"))->trigger();
    // currentPage is 0-based, so the second page is 1.
    QCOMPARE(viewer.currentPage(), 1);
    viewer.findChild<QAction*>(QStringLiteral("lastPage"))->trigger();
    QCOMPARE(viewer.currentPage(), pages - 1);
    // On the last page nextPage is disabled, and triggering it leaves the page unchanged.
    QVERIFY(!viewer.findChild<QAction*>(QStringLiteral("nextPage"))->isEnabled());
    viewer.findChild<QAction*>(QStringLiteral("nextPage"))->trigger();
    QCOMPARE(viewer.currentPage(), pages - 1);
    viewer.findChild<QAction*>(QStringLiteral("firstPage"))->trigger();
    QCOMPARE(label->text(), QStringLiteral("Page 1 of %1").arg(pages));

    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("groupTree"));
    QVERIFY(viewer.isGroupTreeShown());
    // The tree lists the titled sections, Start and Totals; the detail section's empty title gives
    // no entry.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Totals"));
    // Clicking Totals jumps to the page where the report footer is, the last page.
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    QCOMPARE(viewer.currentPage(), pages - 1);
    viewer.setDisplayGroupTree(false);
    QVERIFY(!viewer.isGroupTreeShown());

    viewer.Zoom(200);
    QCOMPARE(viewer.zoom(), 200);
    // Renders the widget at 200% to make sure painting the zoomed page works.
    QImage page(viewer.size(), QImage::Format_ARGB32);
    viewer.render(&page);
    QVERIFY(!page.isNull());

    // "Save as PDF" asks for the file, then writes the pages there.
    const QString pdf = m_folder.filePath(QStringLiteral("saved.pdf"));
    // The handler takes the place of the modal file dialog: it selects the target file and accepts
    // without showing anything.
    ModalSeam::setHandler([&pdf](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(pdf);
        return static_cast<int>(QDialog::Accepted);
    });
    viewer.findChild<QAction*>(QStringLiteral("savePdf"))->trigger();
    // Resetting keeps the handler from answering dialogs of later tests.
    ModalSeam::reset();
    const QString saved = pdfText(pdf);
    QVERIFY(saved.contains(QStringLiteral("Reading 001")));
    // The default parameter North gives the first and last odd readings.
    QVERIFY(saved.contains(QStringLiteral("Reading 119")));
}

// Save as PDF replaces a file the user chose to replace, but only with a whole one: a write the
// disk refuses (here a file-size limit) is reported and the earlier file stays as it was.
void tst_ReportEngine::viewerSavesAPdfWholeOrKeepsTheEarlierFile() {
    auto report = openLoggedOn(writeReport(QStringLiteral("rows.rpt"), reportWithRows()));
    ReportViewer viewer;
    viewer.setReportSource(report);
    viewer.ViewReport();
    const QString folder = m_folder.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("readings.pdf"));
    viewer.saveAsPdf(path);
    // Saving onto an existing file replaces it.
    viewer.saveAsPdf(path); // replacing it
    QVERIFY(pdfText(path).contains(QStringLiteral("READINGS OF THE WARD")));
    // The saved file is readable by neither group nor others.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();

    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit saved = limit;
    // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // 2048 bytes is far less than a PDF of the report, so this save must fail.
    limit.rlim_cur = 2048;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // The guard restores the limit and the default signal action even when a check fails.
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    try {
        viewer.saveAsPdf(path);
        QFAIL("a PDF the disk refused was reported as saved");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains(QStringLiteral("File too large")), qPrintable(error.description()));
    }
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The earlier file has exactly the bytes it had before the failed save.
    QCOMPARE(earlier.readAll(), before);
    // Only the PDF is in the folder; no partial or hidden file is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("readings.pdf")});
}

// Creates the application object the widget tests need and runs every slot; the moc include
// supplies the Q_OBJECT code of this file's class.
QTEST_MAIN(tst_ReportEngine)
#include "tst_reportengine.moc"
