// The three history statements of the admission-record window, on a real hospital database
// (SQLite and PostgreSQL): the vital-signs history, the past-admissions list and the update of the
// patient history's course in the ward.

#include "admission/pastadmissions.h"
#include "admission/patienthistoryupdate.h"
#include "admission/vitalshistory.h"
#include "db/transaction.h"
#include "startup/text.h"
#include "testhospital.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

using ward::admission::PastAdmissionLines;
using ward::admission::UpdatePatientHistoryCourse;
using ward::admission::VitalsHistoryModel;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Fixed reading time used as the default for every inserted reading; the vitals test formats this
// same value with the system locale to check the grid's time text.
const QDateTime kMorning(QDate(2026, 3, 14), QTime(8, 30, 0));

// Inserts one vital-signs row with temperature 36.5 and nurse N1001 fixed. The time goes through
// the connection's dialect before binding. A QVariant of type Int with no value stores NULL in
// Marker.
void addReading(TestHospital& hospital, const QString& admission, const QString& bp, const QVariant& marker,
                const QDateTime& when = kMorning) {
    hospital.exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, BP, Temperature, Ninitial, Marker)"
                                 " VALUES (:id, :when, :bp, '36.5', 'N1001', :marker)"),
                  {{QStringLiteral(":id"), admission},
                   {QStringLiteral(":when"), hospital.connection().dialect().dateTimeValue(when)},
                   {QStringLiteral(":bp"), bp},
                   {QStringLiteral(":marker"), marker}});
}

// The names are QVariants so that a test can store NULL by passing a typed but null QVariant, as
// the nameless and first-name-less fixtures do.
void addPatient(TestHospital& hospital, const QString& hospNum, const QVariant& lastName, const QVariant& firstName) {
    hospital.exec(QStringLiteral("INSERT INTO Patient_Data.tbMaster (HospNum, LastName, FirstName) VALUES (:h, :l, :f)"),
                  {{QStringLiteral(":h"), hospNum}, {QStringLiteral(":l"), lastName}, {QStringLiteral(":f"), firstName}});
}

// Every admission gets 2 Nov 2025 at midnight unless a test passes its own time. Tests that order
// by admission number therefore compare rows with equal dates.
void addAdmission(TestHospital& hospital, const QString& hospNum, const QString& admission,
                  const QDateTime& admitted = QDateTime(QDate(2025, 11, 2), QTime(0, 0))) {
    hospital.exec(QStringLiteral("INSERT INTO Patient_Data.tbPatient (IDNum, HospNum, AdmDate) VALUES (:id, :h, :d)"),
                  {{QStringLiteral(":id"), admission},
                   {QStringLiteral(":h"), hospNum},
                   {QStringLiteral(":d"), hospital.connection().dialect().dateTimeValue(admitted)}});
}

// The admission number of each line; the fixtures number admissions with seven digits, which no
// date text of any locale holds.
QStringList admissionNumbersOf(const QStringList& lines) {
    // Compiled once for all calls. The word boundaries keep a seven-digit number from matching
    // inside a longer run of digits.
    static const QRegularExpression number(QStringLiteral("\\b\\d{7}\\b"));
    QStringList numbers;
    // captured() with no argument is the whole match, and a line without a match yields an empty
    // string. The result therefore has exactly one entry per line, and a line that lost its number
    // shows up as a blank entry.
    for (const QString& line : lines) numbers << number.match(line).captured();
    return numbers;
}

// Display text of every row in one column, top to bottom, used to compare the model against
// expected lists.
QStringList column(const VitalsHistoryModel& model, int col) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) values << model.index(row, col).data().toString();
    return values;
}

} // namespace

// Slots with a _data partner run once per data row. Most of them get one row per backend, either
// from AddBackendRows or from explicit SQLite and PostgreSQL rows.
class tst_HistoryQueries : public QObject {
    Q_OBJECT

private slots:
    void vitalsHistoryListsEveryReadingNewestFirst_data() { ward::test::AddBackendRows(); }
    void vitalsHistoryListsEveryReadingNewestFirst();
    void vitalsHistoryOfAdmissionWithoutReadings_data();
    void vitalsHistoryOfAdmissionWithoutReadings();
    void vitalsHistoryMarksAbnormalValues_data() { ward::test::AddBackendRows(); }
    void vitalsHistoryMarksAbnormalValues();

    void pastAdmissionsByLastNamePrefix_data();
    void pastAdmissionsByLastNamePrefix();
    void pastAdmissionLineKeepsBlanksOfEmptyValues_data() { ward::test::AddBackendRows(); }
    void pastAdmissionLineKeepsBlanksOfEmptyValues();
    void pastAdmissionsStopAtTwoHundred_data() { ward::test::AddBackendRows(); }
    void pastAdmissionsStopAtTwoHundred();
    void pastAdmissionsOfCommonAndRareNames_data() { ward::test::AddBackendRows(); }
    void pastAdmissionsOfCommonAndRareNames();

    void patientHistoryUpdate_data();
    void patientHistoryUpdate();
};

// Rows come newest first by insertion, not by TransDate. The 140/90 reading is inserted last but
// dated three days before the others, and it still heads the list.
void tst_HistoryQueries::vitalsHistoryListsEveryReadingNewestFirst() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    // Valid and set-aside readings alike, plus readings of other admissions that must not show.
    addReading(hospital, u"A1"_qs, u"110/70"_qs, 0);
    // A10 starts with A1; its reading must not appear, so the number is compared whole rather than
    // as a prefix.
    addReading(hospital, u"A10"_qs, u"999/99"_qs, 0);
    addReading(hospital, u"A1"_qs, u"120/80"_qs, 1);
    // A null Int QVariant stores a NULL marker, which the chart readings below treat as not set
    // aside.
    addReading(hospital, u"A1"_qs, u"130/85"_qs, QVariant(QMetaType(QMetaType::Int)));
    addReading(hospital, u"A1"_qs, u"140/90"_qs, 2, kMorning.addDays(-3)); // newest by number, oldest by date
    // Lower-case a1 must not match A1 on either backend, so the comparison is case-sensitive on
    // both.
    addReading(hospital, u"a1"_qs, u"888/88"_qs, 0);

    VitalsHistoryModel model;
    model.load(hospital.connection(), u"A1"_qs);

    QCOMPARE(model.columnCount(), VitalsHistoryModel::columns().size());
    for (int col = 0; col < model.columnCount(); ++col)
        QCOMPARE(model.headerData(col, Qt::Horizontal).toString(), VitalsHistoryModel::columns().at(col));
    // Column 2 is BP. Its four values, in reverse insertion order, show that the A10 and a1
    // readings were left out.
    QCOMPARE(column(model, 2), (QStringList{u"140/90"_qs, u"130/85"_qs, u"120/80"_qs, u"110/70"_qs}));
    // Column 0 is the admission number and column 9 the nurse's initials.
    QCOMPARE(column(model, 0), QStringList(4, u"A1"_qs));
    QCOMPARE(column(model, 9), QStringList(4, u"N1001"_qs));
    // Both drivers show the reading's time the same way.
    QCOMPARE(model.index(3, 1).data().toString(), QLocale::system().toString(kMorning, QLocale::ShortFormat));

    // The chart's readings: the same rows, set aside unless the marker is 0 or NULL.
    const QVector<ward::charts::VitalSignsReading> readings = model.readings();
    QCOMPARE(readings.size(), 4);
    // Markers by row: 2, NULL, 1, 0. Only 0 and NULL count as not set aside, which gives true,
    // false, true, false.
    const QList<bool> setAside{readings[0].setAside, readings[1].setAside, readings[2].setAside, readings[3].setAside};
    QCOMPARE(setAside, (QList<bool>{true, false, true, false}));
    // The readings follow the grid's row order, not date order: row 0 is the reading taken three
    // days earlier.
    QCOMPARE(readings[0].taken, kMorning.addDays(-3));
    QCOMPARE(readings[3].taken, kMorning);
    QCOMPARE(readings[3].bloodPressure, u"110/70"_qs);
    QCOMPARE(readings[3].temperature, u"36.5"_qs);
    QCOMPARE(readings[3].nurse, u"N1001"_qs);

    // Loading again replaces the rows.
    model.load(hospital.connection(), u"A10"_qs);
    QCOMPARE(column(model, 2), QStringList{u"999/99"_qs});
}

// Three typed values that must each give an empty grid: an admission with no readings, text with
// quotes, and a null string.
void tst_HistoryQueries::vitalsHistoryOfAdmissionWithoutReadings_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("typed");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: no readings", name) << backend << u"A2"_qs;
        // If this text reached the SQL as statement text, the A1 reading below would match.
        // Expecting zero rows shows that the whole text, quotes included, is compared as one
        // value.
        QTest::addRow("%s: quote in the number", name) << backend << u"A1' OR '1'='1"_qs;
        QTest::addRow("%s: empty box", name) << backend << QString();
    }
}

void tst_HistoryQueries::vitalsHistoryOfAdmissionWithoutReadings() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, typed);
    TestHospital hospital(backend);
    // One reading exists, so any query that matched too broadly would show a row.
    addReading(hospital, u"A1"_qs, u"110/70"_qs, 0);

    VitalsHistoryModel model;
    model.load(hospital.connection(), typed);
    // Columns and headers are set even when no row is loaded.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), VitalsHistoryModel::columns().size());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"TransDate"_qs);
}

// Every boundary of the plausible ranges against the grid's colour, bold face and tooltip; texts
// that are not numbers are shown as they are, unmarked.
void tst_HistoryQueries::vitalsHistoryMarksAbnormalValues() {
    WARD_FETCH_BACKEND(backend);
    // column is spliced into the INSERT's column list, so it must be a real column name. An empty
    // tooltip means the cell must carry no mark at all.
    struct Case {
        const char* column;
        QString text;
        QString tooltip; // empty: not marked
    };
    // The tooltips are compared exactly, so any change to their wording in the model breaks these
    // cases.
    const QString bp = u"Plausible: systolic 70–200, diastolic 50–150 (mmHg)"_qs;
    const QString temperature = u"Plausible: 35–41 (°C)"_qs;
    const QString pulse = u"Plausible: 50–110 (/ min.)"_qs;
    const QString respiration = u"Plausible: up to 100 (/ min.)"_qs;
    const QString saturation = u"Plausible: 92 and above (%)"_qs;
    // Each limit is inclusive: 70 and 200 systolic are unmarked, while 69 and 201 are marked.
    // RespRate has only an upper limit, so 0 is unmarked. 91.5% is marked, so the trailing percent
    // sign still leaves 91.5 to compare against 92. Texts such as 250, with no slash, or 120/80
    // left arm, stay unmarked.
    const QList<Case> cases{
        {"BP", u"69/80"_qs, bp},          {"BP", u"70/80"_qs, {}},        {"BP", u"200/80"_qs, {}},
        {"BP", u"201/80"_qs, bp},         {"BP", u"120/49"_qs, bp},       {"BP", u"120/50"_qs, {}},
        {"BP", u"120/150"_qs, {}},        {"BP", u"120/151"_qs, bp},      {"BP", u"120/80 left arm"_qs, {}},
        {"BP", u"palpable"_qs, {}},       {"BP", u"250"_qs, {}},          {"BP", QString(), {}},
        {"Temperature", u"34.9"_qs, temperature}, {"Temperature", u"35"_qs, {}}, {"Temperature", u"41"_qs, {}},
        {"Temperature", u"41.1"_qs, temperature}, {"Temperature", u"afebrile"_qs, {}},
        {"PulseRate", u"49"_qs, pulse},   {"PulseRate", u"50"_qs, {}},    {"PulseRate", u"110"_qs, {}},
        {"PulseRate", u"111"_qs, pulse},  {"PulseRate", u"irregular"_qs, {}},
        {"RespRate", u"0"_qs, {}},        {"RespRate", u"100"_qs, {}},    {"RespRate", u"101"_qs, respiration},
        {"O2Sat", u"91"_qs, saturation},  {"O2Sat", u"92"_qs, {}},        {"O2Sat", u"100"_qs, {}},
        {"O2Sat", u"91.5%"_qs, saturation}, {"O2Sat", u"RA"_qs, {}},      {"O2Sat", QString(), {}},
    };
    TestHospital hospital(backend);
    // One row per case, all at kMorning with marker 0, each filling only its own column.
    for (const Case& c : cases)
        hospital.exec(u"INSERT INTO Station.tbNurseVitalSigns (IDNum, TransDate, %1, Ninitial, Marker)"
                      " VALUES ('A1', :when, :value, 'N1001', 0)"_qs.arg(QString::fromLatin1(c.column)),
                      {{u":when"_qs, hospital.connection().dialect().dateTimeValue(kMorning)}, {u":value"_qs, c.text}});

    VitalsHistoryModel model;
    model.load(hospital.connection(), u"A1"_qs);

    QCOMPARE(model.rowCount(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        // Equal times leave insertion order reversed. With 31 cases, case 0 (69/80) sits in row 30
        // and the last case in row 0.
        const int row = static_cast<int>(cases.size()) - 1 - i; // newest first
        // A column name missing from columns() gives indexOf -1 and an invalid index, which the
        // isValid check reports with the case's name.
        const QModelIndex cell = model.index(row, static_cast<int>(VitalsHistoryModel::columns().indexOf(QString::fromLatin1(c.column))));
        const QString what = u"%1 \"%2\""_qs.arg(QString::fromLatin1(c.column), c.text);
        QVERIFY2(cell.isValid(), qPrintable(what));
        QCOMPARE(cell.data().toString(), c.text);
        QVERIFY2(cell.data(Qt::ToolTipRole).toString() == c.tooltip, qPrintable(what + u": "_qs + cell.data(Qt::ToolTipRole).toString()));
        const bool marked = !c.tooltip.isEmpty();
        // An unmarked cell must return no colour at all, so value<QColor>() gives an invalid
        // QColor rather than black.
        QVERIFY2(cell.data(Qt::ForegroundRole).value<QColor>() == (marked ? ward::charts::AbnormalColour() : QColor()), qPrintable(what));
        // With no font returned, value<QFont>() is a default font whose bold() is false, which
        // matches an unmarked cell.
        QVERIFY2(cell.data(Qt::FontRole).value<QFont>().bold() == marked, qPrintable(what));
    }
}

// Expected numbers run from the highest down; every admission here shares the default date.
// 0000103 has no patient row and 0000108 a NULL last name, so neither is listed even for the empty
// box.
void tst_HistoryQueries::pastAdmissionsByLastNamePrefix_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("admissions");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: empty box lists everyone", name)
            << backend << QString()
            << QStringList{u"0000107"_qs, u"0000106"_qs, u"0000105"_qs, u"0000104"_qs, u"0000102"_qs,
                           u"0000101"_qs};
        // Dela is a prefix of both Dela Cruz and Delacroix; H1's two admissions and H3's one are
        // listed.
        QTest::addRow("%s: prefix of two names, several admissions", name)
            << backend << u"Dela"_qs << QStringList{u"0000106"_qs, u"0000104"_qs, u"0000101"_qs};
        // Lower case matches, and the blank is part of the prefix, so Delacroix drops out.
        QTest::addRow("%s: prefix in other case", name)
            << backend << u"dela c"_qs << QStringList{u"0000104"_qs, u"0000101"_qs};
        QTest::addRow("%s: whole name", name) << backend << u"Santos"_qs << QStringList{u"0000102"_qs};
        // Typed text is searched only among last names, never among admission numbers.
        QTest::addRow("%s: an admission number matches no name", name) << backend << u"0000101"_qs << QStringList{};
        QTest::addRow("%s: quote is a character", name) << backend << u"O'B"_qs << QStringList{u"0000105"_qs};
        QTest::addRow("%s: quote trick finds nothing", name) << backend << u"' OR ''='"_qs << QStringList{};
        // If % acted as a wildcard it would match every name. Only %Percent matching shows that it
        // is taken literally.
        QTest::addRow("%s: percent is a character", name) << backend << u"%"_qs << QStringList{u"0000107"_qs};
        // If _ acted as a single-character wildcard, D_la would match Dela Cruz and Delacroix; it
        // matches nothing.
        QTest::addRow("%s: underscore is a character", name) << backend << u"D_la"_qs << QStringList{};
        // The typed text is not trimmed: Santos followed by a blank is not a prefix of Santos.
        QTest::addRow("%s: trailing blank is part of the name", name)
            << backend << u"Santos "_qs << QStringList{};
    }
}

void tst_HistoryQueries::pastAdmissionsByLastNamePrefix() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, typed);
    QFETCH(QStringList, admissions);
    TestHospital hospital(backend);
    addPatient(hospital, u"H1"_qs, u"Dela Cruz"_qs, u"Juan"_qs);
    addPatient(hospital, u"H2"_qs, u"Santos"_qs, u"Maria"_qs);
    addPatient(hospital, u"H3"_qs, u"Delacroix"_qs, u"Anne"_qs);
    addPatient(hospital, u"H4"_qs, u"O'Brien"_qs, u"Pat"_qs);
    addPatient(hospital, u"H5"_qs, u"%Percent"_qs, u"Odd"_qs);
    addAdmission(hospital, u"H1"_qs, u"0000101"_qs);
    addAdmission(hospital, u"H2"_qs, u"0000102"_qs);
    addAdmission(hospital, u"H1"_qs, u"0000104"_qs);
    addAdmission(hospital, u"H4"_qs, u"0000105"_qs);
    addAdmission(hospital, u"H3"_qs, u"0000106"_qs);
    addAdmission(hospital, u"H5"_qs, u"0000107"_qs);
    addAdmission(hospital, u"H9"_qs, u"0000103"_qs); // no patient record: listed by no name search
    // A master row without last name never matches, not even the empty box.
    addPatient(hospital, u"H6"_qs, QVariant(QMetaType(QMetaType::QString)), u"Nameless"_qs);
    addAdmission(hospital, u"H6"_qs, u"0000108"_qs);

    // One line per admission; admissionNumbersOf reduces each line to its number for the
    // comparison.
    const QStringList lines = PastAdmissionLines(hospital.connection(), typed);
    QCOMPARE(admissionNumbersOf(lines), admissions);
}

void tst_HistoryQueries::pastAdmissionLineKeepsBlanksOfEmptyValues() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    // A time other than midnight makes the short format show a real time of day.
    const QDateTime admitted(QDate(2025, 11, 2), QTime(14, 5));
    addPatient(hospital, u"H1"_qs, u"Reyes"_qs, u"Ana"_qs);
    addPatient(hospital, u"H2"_qs, u"Reyna"_qs, QVariant(QMetaType(QMetaType::QString)));
    addAdmission(hospital, u"H1"_qs, u"0000201"_qs, admitted);
    addAdmission(hospital, u"H2"_qs, u"0000202"_qs, admitted);
    // Sets the second admission's date to NULL, so its line starts with empty date text.
    hospital.exec(u"UPDATE Patient_Data.tbPatient SET AdmDate = NULL WHERE IDNum = '0000202'"_qs);

    const QString when = QLocale::system().toString(admitted, QLocale::ShortFormat);
    // Lines run date, blank, number, blank, name. 0000202 has a NULL date and a NULL first name.
    // The expected line is a blank, the number and a blank, so the whole name is empty, the last
    // name included, while the blanks stay. 0000202 comes first as the higher number.
    QCOMPARE(PastAdmissionLines(hospital.connection(), u"Rey"_qs),
             (QStringList{u" 0000202 "_qs, when + u" 0000201 Reyes Ana"_qs}));
}

void tst_HistoryQueries::pastAdmissionsStopAtTwoHundred() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    addPatient(hospital, u"H1"_qs, u"Bautista"_qs, u"Jose"_qs);
    // Numbers 0000001 to 0000205, zero-padded to seven digits so that admissionNumbersOf finds
    // them.
    for (int n = 1; n <= 205; ++n) addAdmission(hospital, u"H1"_qs, QStringLiteral("%1").arg(n, 7, 10, QChar(u'0')));

    const QStringList numbers = admissionNumbersOf(PastAdmissionLines(hospital.connection(), QString()));
    // The list stops at the limit and keeps the highest numbers. With a limit of 200 that runs
    // from 205 down to 205 − 200 + 1 = 6, so the hard-coded last number holds only for 200.
    QCOMPARE(numbers.size(), ward::admission::kPastAdmissionsLimit);
    QCOMPARE(numbers.first(), u"0000205"_qs);
    QCOMPARE(numbers.last(), u"0000006"_qs);
}

// A name thousands of patients carry and one only a few carry are searched differently (the
// newest admissions walked, or the few patients' admissions looked up); the lists must not differ.
void tst_HistoryQueries::pastAdmissionsOfCommonAndRareNames() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    // All 2106 patient rows and 2106 admissions are written in one transaction, committed before
    // any search runs.
    ward::Transaction fixtureRows(hospital.connection());
    // Garcia admissions take the even numbers 1000000 to 1004198.
    for (int n = 0; n < 2100; ++n) {
        const QString hospNum = QStringLiteral("G%1").arg(n);
        addPatient(hospital, hospNum, u"Garcia"_qs, QStringLiteral("Juan %1").arg(n));
        addAdmission(hospital, hospNum, QStringLiteral("%1").arg(1000000 + 2 * n));
    }
    // The three galvez patients each get one low odd number (1000001, 1000003, 1000005) and one
    // high odd number (1005001, 1005003, 1005005).
    for (int n = 0; n < 3; ++n) {
        const QString hospNum = QStringLiteral("R%1").arg(n);
        addPatient(hospital, hospNum, u"galvez"_qs, QStringLiteral("Ana %1").arg(n));
        addAdmission(hospital, hospNum, QStringLiteral("%1").arg(1000001 + 2 * n));
        addAdmission(hospital, hospNum, QStringLiteral("%1").arg(1005001 + 2 * n));
    }
    fixtureRows.commit();

    const auto numbers = [](std::initializer_list<int> values) {
        QStringList list;
        for (int value : values) list << QString::number(value);
        return list;
    };
    QStringList newestGarcias;
    // The 200 highest Garcia numbers: n from 2099 down to 1900 gives 1004198 down to 1003800.
    for (int n = 2099; n > 2099 - 200; --n) newestGarcias << QString::number(1000000 + 2 * n);

    QCOMPARE(admissionNumbersOf(PastAdmissionLines(hospital.connection(), u"Garc"_qs)), newestGarcias);
    // Upper-case GAL matches the lower-case galvez, and all six of their admissions are listed,
    // highest first.
    QCOMPARE(admissionNumbersOf(PastAdmissionLines(hospital.connection(), u"GAL"_qs)),
             numbers({1005005, 1005003, 1005001, 1000005, 1000003, 1000001}));
    // Both names at once: the galvez admissions numbered above 1003800 are among the newest 200.
    const QStringList both = admissionNumbersOf(PastAdmissionLines(hospital.connection(), u"Ga"_qs));
    QCOMPARE(both.size(), ward::admission::kPastAdmissionsLimit);
    // The three high galvez numbers lie above 1004198, the top Garcia number, so they head the
    // list ahead of 1004198. The low galvez numbers fall outside the newest 200.
    QCOMPARE(both.mid(0, 4), numbers({1005005, 1005003, 1005001, 1004198}));
    // A prefix no name carries gives an empty list, not a list of empty lines.
    QCOMPARE(PastAdmissionLines(hospital.connection(), u"Gz"_qs), QStringList());
}

// Each row gives the typed number, the new course, the count of rows expected changed, and A1's
// CourseWard afterwards.
void tst_HistoryQueries::patientHistoryUpdate_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("typedNumber");
    QTest::addColumn<QString>("course");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("storedA1");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        // Blanks around the typed number are trimmed before the update, so A1 is changed.
        QTest::addRow("%s: number with blanks around it", name)
            << backend << u"  A1 "_qs << u"Stable, afebrile"_qs << 1 << u"Stable, afebrile"_qs;
        // The typed \n is stored as \r\n.
        QTest::addRow("%s: text stored as typed, as Save stores it", name)
            << backend << u"A1"_qs << u"Patient's BP stable\nfor discharge"_qs << 1
            << u"Patient's BP stable\r\nfor discharge"_qs;
        // The quoted text matches no IDNum, so no row changes and A1 keeps its old course.
        QTest::addRow("%s: quote in the number changes nothing", name)
            << backend << u"A1' OR '1'='1"_qs << u"Overwritten"_qs << 0 << u"Old course"_qs;
        // A3 has no history row; the update changes nothing and inserts nothing, which the row
        // count below confirms.
        QTest::addRow("%s: no history row for the admission", name)
            << backend << u"A3"_qs << u"New course"_qs << 0 << u"Old course"_qs;
    }
}

void tst_HistoryQueries::patientHistoryUpdate() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, typedNumber);
    QFETCH(QString, course);
    QFETCH(int, changed);
    QFETCH(QString, storedA1);
    TestHospital hospital(backend);
    // Two history rows, so the test can check that only the typed admission's row changes and
    // UserID stays N9.
    for (const QString& id : {u"A1"_qs, u"A2"_qs})
        hospital.exec(u"INSERT INTO Patient_Data.tbPatientHistory (IDNum, CourseWard, UserID) VALUES (:id, 'Old course', 'N9')"_qs,
                      {{u":id"_qs, id}});

    // The window loaded the row as it is stored.
    const auto loaded = ward::admission::ReadStoredRow(hospital.connection(), ward::admission::RecordSection::PatientHistory,
                                                       ward::TrimSpaces(typedNumber));
    const QString loadedCourse = ward::admission::ComparableText(loaded.value(u"CourseWard"_qs));
    const auto update = UpdatePatientHistoryCourse(hospital.connection(), typedNumber, course, loadedCourse, u"N1001"_qs);
    QCOMPARE(update.changed, changed);
    // kept is false in every data row.
    QVERIFY(!update.kept);

    const auto courseOf = [&](const QString& id) {
        return hospital.scalar(u"SELECT CourseWard FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"_qs, {{u":id"_qs, id}});
    };
    QCOMPARE(courseOf(u"A1"_qs), storedA1);
    // The other admission's course must never change.
    QCOMPARE(courseOf(u"A2"_qs), u"Old course"_qs);
    // Two rows before and after: the update never inserts.
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Patient_Data.tbPatientHistory"_qs), 2);
    // UserID stays N9 even though the update is given N1001.
    QCOMPARE(hospital.scalar(u"SELECT UserID FROM Patient_Data.tbPatientHistory WHERE IDNum = 'A1'"_qs), u"N9"_qs);
}

// Expands to a main() that runs every slot of tst_HistoryQueries.
QTEST_MAIN(tst_HistoryQueries)
#include "tst_historyqueries.moc"
