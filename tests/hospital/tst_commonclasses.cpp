/*
 * Checks CommonClasses::PrintGrid by printing table and tree widgets to PDF and reading the text
 * back with pdftotext. Each slot builds a TestHospital and a TestSession, installs
 * ScriptedMessageBoxes, sets the current user on a CommonClasses object and prints, then takes the
 * file that PrintService recorded. pdfText gives laid-out text for content and order checks, and
 * pdfWords gives each word's box for position checks.
 */
#include "hospital/commonclasses.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"
#include "testsession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace ward;
using namespace ward::test;

namespace {
// The text of a PDF file, line by line as laid out.
QString pdfText(const QString& file) {
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {u"-layout"_qs, file, u"-"_qs});
    // A timeout or a non-zero exit gives an empty string, which printGridWritesEveryVisibleCell
    // reports as an unreadable printout.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0) return QString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

struct Word {
    QString text;
    double xMin, xMax, yMin;
};

// The words of a PDF file with their boxes, as pdftotext -bbox reports them.
QList<Word> pdfWords(const QString& file) {
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {u"-bbox"_qs, file, u"-"_qs});
    if (!pdftotext.waitForFinished(30000)) return {};
    // Captures xMin, yMin, xMax and the text, in that order. yMax is matched but not kept, so each
    // Word is built from captures 4, 1, 3 and 2.
    static const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"_qs);
    QList<Word> words;
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        words << Word{m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()};
    }
    return words;
}

const QString kTitle = u"Vitas Signs History. Dela Cruz, Juan  H1 Adm#A100"_qs;
constexpr int kRows = 70; // more than one page holds

// Pads the row to two digits, so cell(5, 2) is "r05c2".
QString cell(int row, int column) { return u"r%1c%2"_qs.arg(row, 2, 10, QLatin1Char('0')).arg(column); }
} // namespace

// PrintGrid prints the title and every row of the grid's visible columns.
class tst_CommonClasses : public QObject {
    Q_OBJECT

private slots:
    void printGridWritesEveryVisibleCell_data();
    void printGridWritesEveryVisibleCell();
    void hierarchicalGridPrintsChildrenBelowTheirParent();
    void longTextStaysInItsColumn();
};

void tst_CommonClasses::printGridWritesEveryVisibleCell_data() {
    QTest::addColumn<bool>("hideByWidth");
    QTest::newRow("column of width zero") << true;
    QTest::newRow("hidden column") << false;
}

void tst_CommonClasses::printGridWritesEveryVisibleCell() {
    QFETCH(bool, hideByWidth);
    TestHospital hospital(Backend::SQLite);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QTableWidget grid(kRows, 3);
    grid.setHorizontalHeaderLabels({u"Date"_qs, u"Secret"_qs, u"BP"_qs});
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < 3; ++column) grid.setItem(row, column, new QTableWidgetItem(cell(row, column)));
    // Both ways of hiding column 1 must keep its header and all its cells out of the printout.
    if (hideByWidth) grid.setColumnWidth(1, 0);
    else grid.setColumnHidden(1, true);
    hospital::CommonClasses classes;
    classes.SetTaveloUser(*modPublic::objCurrentUser);

    classes.PrintGrid(kTitle, grid, {}, {});

    // Expects exactly one PDF, announced by one notice that contains its path.
    QCOMPARE(PrintService::writtenFiles().size(), 1);
    const QString pdf = PrintService::writtenFiles().constFirst();
    QVERIFY(pdf.startsWith(session.pdfFolder()));
    QCOMPARE(boxes.notices().size(), 1);
    QVERIFY(boxes.notices().constFirst().contains(pdf));
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext could not read the printout");
    QVERIFY(text.contains(kTitle.simplified())); // text extraction folds runs of blanks
    // Each page repeats the header row, so "Date" occurs once per "Page " footer, and 70 rows must
    // fill at least two pages.
    QCOMPARE(text.count(u"Date"_qs), text.count(u"Page "_qs)); // the headers on every page
    QVERIFY(text.count(u"Page "_qs) >= 2);
    // The printout must show the user set through SetTaveloUser as code and name.
    QVERIFY(text.contains(u"N1001 Nurse Test"_qs));
    QVERIFY(!text.contains(u"Secret"_qs));
    for (int row = 0; row < kRows; ++row) {
        QVERIFY2(text.contains(cell(row, 0)), qPrintable(cell(row, 0)));
        QVERIFY2(text.contains(cell(row, 2)), qPrintable(cell(row, 2)));
        QVERIFY2(!text.contains(cell(row, 1)), qPrintable(cell(row, 1)));
    }
    // Rows keep their order.
    QVERIFY(text.indexOf(cell(0, 0)) < text.indexOf(cell(kRows - 1, 0)));
}

void tst_CommonClasses::hierarchicalGridPrintsChildrenBelowTheirParent() {
    TestHospital hospital(Backend::SQLite);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QTreeWidget grid;
    grid.setHeaderLabels({u"Date"_qs, u"Reading"_qs});
    auto* first = new QTreeWidgetItem(&grid, {u"12/01"_qs, u"parent-one"_qs});
    new QTreeWidgetItem(first, {u"12/01 08:00"_qs, u"child-of-one"_qs});
    new QTreeWidgetItem(&grid, {u"12/02"_qs, u"parent-two"_qs});
    hospital::CommonClasses classes;
    classes.SetTaveloUser(*modPublic::objCurrentUser);

    classes.PrintGrid(u"Readings"_qs, grid, {}, {});

    const QString text = pdfText(PrintService::writtenFiles().value(0));
    const qsizetype one = text.indexOf(u"parent-one"_qs);
    const qsizetype child = text.indexOf(u"child-of-one"_qs);
    const qsizetype two = text.indexOf(u"parent-two"_qs);
    // Children print after their parent and before the next parent: parent-one, then child-of-one,
    // then parent-two.
    QVERIFY(one >= 0 && child > one && two > child);
}

void tst_CommonClasses::longTextStaysInItsColumn() {
    TestHospital hospital(Backend::SQLite);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    QTableWidget grid(1, 2);
    grid.setHorizontalHeaderLabels({u"Remarks"_qs, u"BP"_qs});
    // A 60-wide column holds text far longer than itself, next to a wide BP column.
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(1, 300);
    grid.setItem(0, 0, new QTableWidgetItem(u"refused reading because of severe pain in the left arm"_qs));
    grid.setItem(0, 1, new QTableWidgetItem(u"120/80"_qs));
    hospital::CommonClasses classes;
    classes.SetTaveloUser(*modPublic::objCurrentUser);

    classes.PrintGrid(u"Readings"_qs, grid, {}, {});

    const QList<Word> words = pdfWords(PrintService::writtenFiles().value(0));
    const auto find = [&words](const QString& text) {
        return std::find_if(words.cbegin(), words.cend(), [&text](const Word& w) { return w.text == text; });
    };
    const auto header = find(u"BP"_qs);
    const auto reading = find(u"120/80"_qs);
    QVERIFY(header != words.cend() && reading != words.cend());
    QVERIFY(find(u"refused"_qs) != words.cend());
    for (const Word& word : words) {
        // Every other word on the reading's line, within one unit vertically, must end before the
        // BP header starts. That holds only if the remark was wrapped or cut inside its own
        // column.
        if (qAbs(word.yMin - reading->yMin) > 1 || word.text == reading->text) continue;
        QVERIFY2(word.xMax <= header->xMin, qPrintable(word.text));
    }
}

QTEST_MAIN(tst_CommonClasses)
#include "tst_commonclasses.moc"
