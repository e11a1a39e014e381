/*
 * Writes the files the plain floor windows program reads, taken from the real database through the
 * program's own windows and queries, and finds where a main-window button lies.
 * WritePlainWindowContent writes search.txt, the two diagram bitmaps, page.txt and readings.txt.
 * WriteTypedSearchContent picks seeded three-letter last-name prefixes and writes typed.txt with
 * the rows for every text typed on the way to each prefix. Each function signs in first, and any
 * failed write or lookup throws ward::Error.
 */
#include "plainwindowcontent.h"

#include "admission/frmadmissionrecord.h"
#include "admission/vitalshistory.h"
#include "base/error.h"
#include "diagram/picturestore.h"
#include "floorqueries.h"
#include "db/statement.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/patientsearchquery.h"

#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTreeWidget>

namespace ward::bench {

namespace {

// Lines are joined with newlines plus a trailing one, encoded as UTF-8, and replace any existing
// file; a failed open or write throws.
void writeLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0)
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot write ") + path);
}

// The leading number of a reading as typed ("120/80" gives 120, "98%" gives 98); 0 when none.
double leadingNumber(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (!c.isDigit() && c != u'.') break;
        digits += c;
    }
    return digits.toDouble();
}

} // namespace

void WritePlainWindowContent(BenchDatabase& db, const QString& folder) {
    db.signIn();
    // Building the search window runs its opening query, so its list holds exactly what it shows
    // on opening.
    const hospital::frmPatientSearch search(db.connection());
    QStringList admissions;
    for (int i = 0; i < search.lstAdmissions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = search.lstAdmissions->topLevelItem(i);
        QStringList columns;
        // Each top-level row becomes one tab-separated line, with its columns in order, matching
        // the plain window's split on tabs.
        for (int column = 0; column < item->columnCount(); ++column) columns << item->text(column);
        admissions << columns.join(u'\t');
    }
    writeLines(folder + QStringLiteral("/search.txt"), admissions);

    for (const auto& [view, file] : {std::pair{diagram::kFrontBackFile, QStringLiteral("frontback.bmp")},
                                     std::pair{diagram::kSideFile, QStringLiteral("side.bmp")}})
        if (!StoredViewThroughFloor(db, view).save(folder + u'/' + file))
            throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot write ") + file);

    QStringList page;
    // Sixty fixed lines, numbered 0 to 59, that do not depend on the database.
    for (int i = 0; i < 60; ++i) page << QStringLiteral("Line %1 of the admission record").arg(i);
    writeLines(folder + QStringLiteral("/page.txt"), page);

    admission::VitalsHistoryModel history;
    history.load(db.connection(), db.admission());
    QStringList readings;
    for (const charts::VitalSignsReading& reading : history.readings()) {
        QStringList values;
        // Five numbers per reading, in this fixed order; the plain chart draws each column
        // position as one series.
        for (const QString* text : {&reading.bloodPressure, &reading.temperature, &reading.pulseRate,
                                    &reading.respiratoryRate, &reading.o2Saturation})
            values << QString::number(leadingNumber(*text));
        readings << values.join(u'\t');
    }
    writeLines(folder + QStringLiteral("/readings.txt"), readings);
}

QStringList WriteTypedSearchContent(BenchDatabase& db, const QString& folder, quint32 seed, int count) {
    db.signIn();
    // Prefixes typed as letters alone, so that every key is one letter key.
    Statement names(db.connection(), QStringLiteral("SELECT DISTINCT substr(LastName, 1, 3) FROM Patient_Data.tbMaster"
                                                    " WHERE LastName IS NOT NULL"));
    names.exec();
    QStringList letters;
    while (names.next()) {
        // The regular expression keeps only prefixes of three ASCII letters, so "O'B" is dropped,
        // and lowercasing means "SMI" and "smi" are kept once.
        const QString prefix = names.text(0).toLower();
        if (prefix.contains(QRegularExpression(QStringLiteral("^[a-z]{3}$"))) && !letters.contains(prefix)) letters << prefix;
    }
    if (letters.isEmpty()) throw Error(ErrorNumber::Internal, QStringLiteral("No last name begins with three letters"));
    // Sorting makes the choice depend only on the seed and the set of prefixes, not on the order
    // the query returns rows.
    letters.sort();
    QRandomGenerator random(seed);
    QStringList chosen;
    while (chosen.size() < count) chosen << letters.at(random.bounded(int(letters.size())));

    QStringList lines;
    QStringList written;
    for (const QString& prefix : std::as_const(chosen)) {
        // Every leading part is listed: "smi" gives "s", "sm" and "smi", and a later "sms" skips
        // "s" and "sm" as already written.
        for (int length = 1; length <= prefix.size(); ++length) {
            const QString text = prefix.left(length);
            if (written.contains(text)) continue;
            written << text;
            // The plain window keys the rows that follow by the text after '#'.
            lines << u'#' + text;
            // This uses the same query and row limit as the real search window, so each list
            // matches what it would show for that text.
            for (const hospital::FoundAdmission& row :
                 hospital::FindAdmissions(db.connection(), text, hospital::frmPatientSearch::kMaxRows))
                lines << QStringList{row.admissionNumber, row.hospitalNumber, row.lastName + QStringLiteral(", ") + row.firstName,
                                     row.admitted.toString(), row.room}
                             .join(u'\t');
        }
    }
    writeLines(folder + QStringLiteral("/typed.txt"), lines);
    // The prefixes are returned in their chosen order, repeats included, for the caller to type.
    return chosen;
}

QPoint MainWindowButtonCentre(BenchDatabase& db, const QString& name) {
    db.signIn();
    admission::frmAdmissionRecord window;
    window.show(); // lays out the tabs, whose bar moves their pages down
    const auto* button = window.findChild<QPushButton*>(name);
    if (!button) throw Error(ErrorNumber::Internal, QStringLiteral("The main window has no button ") + name);
    // findChild searches all descendants, and mapTo carries the centre through every parent into
    // window coordinates.
    return button->mapTo(&window, button->rect().center());
}

} // namespace ward::bench
