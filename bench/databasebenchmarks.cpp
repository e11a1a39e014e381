// The program's own code paths on a generated hospital database, each beside its floor: the same
// statements through the database's C library, or the same image work through plain Qt calls.

#include "databasebenchmarks.h"

#include "admission/admissionloader.h"
#include "admission/admissionrecordlayout.h"
#include "admission/admissionsaver.h"
#include "admission/pastadmissions.h"
#include "admission/vitalshistory.h"
#include "audit/sessionaudit.h"
#include "base/error.h"
#include "benchsession.h"
#include "diagram/examinationreport.h"
#include "diagram/picturestore.h"
#include "floorqueries.h"
#include "hospital/registercomponents.h"
#include "nurseactions.h"
#include "startup/printservice.h"
#include "pairedrun.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageWriter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>

namespace ward::bench {

// The admission record window's controls, built as the program builds them.
struct Window {
    // Lays out the same controls as the program's admission record window, so the loader and saver
    // work on real widgets without the window itself.
    Window() { admission::BuildAdmissionRecordLayout(widget, ui); }
    QWidget widget;
    admission::AdmissionRecordControls ui;
    admission::LoadedAdmission loaded; // what the last load showed, for the save to compare
    std::optional<admission::UnconfirmedSave> unconfirmed; // none: every benchmarked save is confirmed
};

namespace {

// Reads run 300 times and writes run 100 times, each after 5 untimed warm-up runs.
constexpr int ReadIterations = 300;
constexpr int WriteIterations = 100;
constexpr int WarmUp = 5;

using Operation = std::function<void()>;

// Each pair is named by operation and database label, so one operation registered for SQLite and
// for PostgreSQL stays two results.
void Register(BenchDatabase& db, const QString& operation, int iterations, const Operation& prepare,
              const Operation& program, const Operation& prepareFloor, const Operation& floor) {
    RegisterTimedPair({operation, db.label()}, iterations, WarmUp, prepare, program, prepareFloor, floor);
}

void Nothing() {}

// Local time as text in year-month-day hour:minute:second form, for the floor's who-and-when
// columns.
QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The match ignores case, because PostgreSQL reports unquoted column names in lower case while the
// statements spell them mixed. An unknown name throws.
int ColumnIndex(const QStringList& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    throw Error(ErrorNumber::Internal, QStringLiteral("No column ") + name);
}

// The optimistic update the program's record set sends: the new values, keyed by the row's key
// and the values the changed columns had when the row was read.
void GuardedUpdate(FloorDatabase& floor, const QString& table, const QString& key, const FloorRow& row,
                   const QStringList& columns, const QVector<std::pair<QString, FloorValue>>& changes) {
    // Values are numbered as they are appended, so the SET placeholders come first: four changes
    // use $1 to $4.
    QStringList assignments, conditions;
    QVector<FloorValue> values;
    for (const auto& [column, value] : changes) {
        values << value;
        assignments << QStringLiteral("%1 = $%2").arg(column).arg(values.size());
    }
    // The key is always guarded, and a change to the key column itself is not listed twice.
    QStringList guarded{key};
    for (const auto& change : changes)
        if (change.first.compare(key, Qt::CaseInsensitive) != 0) guarded << change.first;
    for (const QString& column : guarded) {
        const auto& original = row.at(ColumnIndex(columns, column));
        // A null original cannot be compared with =, so it becomes IS NULL and takes no
        // placeholder. For example, guarding TransNum, Temperature and a null Marker gives
        // TransNum = $5, Temperature = $6, Marker IS NULL.
        if (!original) {
            conditions << column + QStringLiteral(" IS NULL");
            continue;
        }
        values << FloorValue{original, false};
        conditions << QStringLiteral("%1 = $%2").arg(column).arg(values.size());
    }
    floor.query(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(u", "), conditions.join(u" AND ")),
                values);
    // Anything other than exactly one changed row means the row no longer holds the values it was
    // read with, or the key matched several rows.
    if (floor.rowsAffected() != 1) throw Error(ErrorNumber::RowChanged, QStringLiteral("The floor's update changed no row"));
}


void RegisterLoadData(BenchDatabase& db, MessageBoxCatcher& boxes, Window& window) {
    Register(
        db, QStringLiteral("LoadData"), ReadIterations,
        [&] {
            // Signing in during the untimed preparation keeps session setup out of the measured
            // load.
            db.signIn();
            // The box is made writable before the admission number is put into it.
            window.ui.txtID->setReadOnly(false);
            window.ui.txtID->setText(db.admission());
        },
        [&] {
            admission::AdmissionLoader(window.ui, window.loaded).LoadData();
            // Any message box shown during the load fails the run.
            boxes.failOnMessages();
        },
        Nothing, [&db] { LoadDataThroughFloor(db); });
}

void RegisterSave(BenchDatabase& db, MessageBoxCatcher& boxes, Window& window) {
    // The program's preparation and the floor both share and increment this counter, so every save
    // writes a temperature and a note that differ from the previous save's. For example, round 3
    // writes 37.1 and round 4 writes 37.2.
    static int round = 0;
    // The dialect's valid-marker condition and begin statement are computed once, outside timing,
    // and copied into the floor's lambda.
    const QString valid = db.connection().dialect().validMarker(QStringLiteral("Marker"));
    const QString begin = db.connection().dialect().beginTransaction();
    Register(
        db, QStringLiteral("Save"), WriteIterations,
        [&] {
            db.signIn();
            window.ui.txtID->setReadOnly(false);
            window.ui.txtID->setText(db.admission());
            // This load is untimed. It records in window.loaded what the saver compares against.
            admission::AdmissionLoader(window.ui, window.loaded).LoadData();
            ++round;
            window.ui.txtTemperature->setText(round % 2 ? QStringLiteral("37.1") : QStringLiteral("37.2"));
            window.ui.txtCourseNurse->setPlainText(QStringLiteral("Stable; checked on round %1").arg(round));
            boxes.failOnMessages();
        },
        [&] {
            // N0001 is the same code the signed-in bench nurse reports.
            admission::AdmissionSaver(window.ui, db.connection(), QStringLiteral("N0001"), window.loaded, window.unconfirmed)
                .save();
            boxes.failOnMessages();
        },
        Nothing,
        [&db, valid, begin] {
            FloorDatabase& floor = db.floor();
            const auto id = FloorValue::text(db.admission());
            const auto now = FloorValue::text(Now());
            const auto nurse = FloorValue::text(QStringLiteral("N0001"));
            ++round;
            // The floor runs the whole save as one transaction, ended by
            // CommitAuditedThroughFloor.
            floor.query(begin, {});
            // The admission's lock, then its three rows read for the box-by-box compare, locked.
            const QString lock = db.connection().dialect().serializeWritersOf(QStringLiteral("$1"));
            // A dialect without a writer lock returns an empty statement, and the lock step is
            // then skipped. Otherwise the lock is keyed by "admission:" plus the admission number.
            if (!lock.isEmpty()) floor.query(lock, {FloorValue::text(u"admission:"_qs + db.admission())});
            const QString lockRows = db.connection().dialect().lockRows();
            // The earliest valid vital-signs row is the one updated. It is read with the dialect's
            // one-row limit and lock suffix.
            const auto vitals = floor.query(
                QStringLiteral("SELECT * FROM Station.tbNurseVitalSigns WHERE IDnum = $1 AND %1 ORDER BY TransNum ASC%2%3")
                    .arg(valid, db.connection().dialect().limit(1), lockRows),
                {id}, 1);
            // columns() describes only the latest query, so the names are saved after each read.
            const QStringList vitalsColumns = floor.columns();
            const auto profile = floor.query(QStringLiteral("SELECT * FROM Station.tbNurseProfile WHERE IDnum = $1") + lockRows, {id}, 1);
            const QStringList profileColumns = floor.columns();
            const auto history = floor.query(QStringLiteral("SELECT * FROM Patient_Data.tbPatientHistory WHERE IDnum = $1") + lockRows, {id}, 1);
            const QStringList historyColumns = floor.columns();
            // Each of the three reads must have found a row, or there is nothing to save over.
            if (vitals.isEmpty() || profile.isEmpty() || history.isEmpty())
                throw Error(ErrorNumber::Database, QStringLiteral("No rows to save over"));
            // Only the boxes the nurse changed are written, with who and when.
            GuardedUpdate(floor, QStringLiteral("Station.tbNurseVitalSigns"), QStringLiteral("TransNum"), vitals.first(),
                          vitalsColumns,
                          {{QStringLiteral("Temperature"), FloorValue::text(round % 2 ? u"37.1"_qs : u"37.2"_qs)},
                           {QStringLiteral("Marker"), FloorValue::text(u"0"_qs)},
                           {QStringLiteral("TransDate"), now},
                           {QStringLiteral("Ninitial"), nurse}});
            // This is the same note text the program's preparation typed for this round number.
            const auto course = FloorValue::text(QStringLiteral("Stable; checked on round %1").arg(round));
            GuardedUpdate(floor, QStringLiteral("Station.tbNurseProfile"), QStringLiteral("IDNum"), profile.first(),
                          profileColumns,
                          {{QStringLiteral("CourseWard"), course},
                           {QStringLiteral("hospnum"), FloorValue::text(db.hospitalNumber())},
                           {QStringLiteral("ChangeDate"), now},
                           {QStringLiteral("ChangeBy"), nurse}});
            GuardedUpdate(floor, QStringLiteral("Patient_Data.tbPatientHistory"), QStringLiteral("IDNum"), history.first(),
                          historyColumns,
                          {{QStringLiteral("CourseWard"), course}, {QStringLiteral("UserID"), nurse}, {QStringLiteral("TransDate"), now}});
            // The audit line is written after the three updates and before the commit call.
            AuditLineThroughFloor(db, QStringLiteral("AdmissionSaved"), QStringLiteral("tbNurseVitalSigns tbNurseProfile tbPatientHistory"));
            CommitAuditedThroughFloor(db);
        });
}

// The floor issues the program's statements.
void RegisterPastAdmissions(BenchDatabase& db, const QString& label, const QString& prefix) {
    Register(
        db, label, ReadIterations, Nothing,
        [&db, prefix] {
            // An empty list fails the run, so a prefix matching no patient cannot pass as a fast
            // search.
            if (admission::PastAdmissionLines(db.connection(), prefix).isEmpty())
                throw Error(ErrorNumber::Internal, QStringLiteral("No past admissions listed"));
        },
        Nothing, [&db, prefix] { PastAdmissionsThroughFloor(db, prefix); });
}

void RegisterVitalsHistory(BenchDatabase& db) {
    Register(
        db, QStringLiteral("Vital-signs history (%1 readings)").arg(db.readings()), ReadIterations, Nothing,
        [&db] {
            admission::VitalsHistoryModel model;
            model.load(db.connection(), db.admission());
            // The loaded row count must equal the count chooseRows took.
            if (model.rowCount() != db.readings()) throw Error(ErrorNumber::Internal, QStringLiteral("Readings missing"));
        },
        Nothing, [&db] { VitalsHistoryThroughFloor(db); });
}

void RegisterPictures(BenchDatabase& db, const QString& temporaryFolder) {
    // The stored view is read once through the floor before registering. Its size names the
    // benchmark, and every run stores the same picture.
    const QImage view = StoredViewThroughFloor(db, diagram::kFrontBackFile);
    const QString name = QStringLiteral("Diagram view store (%1 x %2)").arg(view.width()).arg(view.height());
    const diagram::PictureOwner owner{db.admission(), db.hospitalNumber(), QStringLiteral("D0001")};
    // Each store compares with the version the one before left, as a window that stays open does.
    auto shown = std::make_shared<diagram::PictureVersion>(
        diagram::PictureStore(db.connection(), temporaryFolder).load(db.admission(), diagram::kFrontBackFile)->version);
    const QString begin = db.connection().dialect().beginTransaction();
    Register(
        db, name, WriteIterations, Nothing,
        [&db, view, owner, temporaryFolder, shown] {
            const diagram::PictureWrite write =
                diagram::PictureStore(db.connection(), temporaryFolder).store(view, diagram::kFrontBackFile, owner, *shown);
            // A store that reports nothing written fails the run. Otherwise the new version is
            // kept for the next store to compare with.
            if (!write.written) throw Error(ErrorNumber::Internal, QStringLiteral("The view was not stored"));
            *shown = write.current;
        },
        Nothing,
        [&db, view, begin] {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            // The floor encodes the view as a 24-bit BMP in memory, the format its load benchmark
            // decodes.
            QImageWriter(&buffer, "bmp").write(view.convertToFormat(QImage::Format_RGB888));
            FloorDatabase& floor = db.floor();
            const QVector<FloorValue> key{FloorValue::text(db.admission()), FloorValue::text(diagram::kFrontBackFile)};
            const QString version = QStringLiteral("SELECT TransDate, DoctorID FROM patient_files.tbpatientimage"
                                                   " WHERE IDNum = $1 AND FileName = $2");
            floor.query(begin, {});
            // The stamp stays as it was, so that the program's next store still finds the version it left.
            const FloorValue stamp{floor.query(version, key, 1).first().at(0), false};
            // The stamp is bound both in SET and in WHERE, so the update only matches the row that
            // still has that stamp.
            floor.query(QStringLiteral("UPDATE patient_files.tbpatientimage SET HospNum = $1, DoctorID = $2, TransDate = $3,"
                                       " FileType = 'image/jpg', FileSize = 100, imgnote = 'Photo', PatImage = $4"
                                       " WHERE IDNum = $5 AND FileName = $6 AND TransDate = $7"),
                        {FloorValue::text(db.hospitalNumber()), FloorValue::text(QStringLiteral("D0001")), stamp,
                         FloorValue::blob(buffer.data()), key.at(0), key.at(1), stamp});
            // The version is read again after the update, inside the same transaction.
            floor.query(version, key, 1);
            AuditLineThroughFloor(db, QStringLiteral("DiagramStored"), diagram::kFrontBackFile);
            CommitAuditedThroughFloor(db);
        });
    Register(
        db, QStringLiteral("Diagram view load (%1 x %2)").arg(view.width()).arg(view.height()), ReadIterations, Nothing,
        [&db, temporaryFolder] {
            const auto stored = diagram::PictureStore(db.connection(), temporaryFolder).load(db.admission(), diagram::kFrontBackFile);
            // Either a missing row or a picture that cannot be decoded fails the run.
            if (!stored || stored->picture.isNull()) throw Error(ErrorNumber::Internal, QStringLiteral("No picture loaded"));
        },
        Nothing,
        [&db] {
            const auto rows = db.floor().query(QStringLiteral("select PatImage, FileName from patient_files.tbpatientimage"
                                                              " where IDnum = $1 and FileName = $2"),
                                               {FloorValue::text(db.admission()), FloorValue::text(diagram::kFrontBackFile)}, 1, true);
            // The bytes must decode as BMP, or the run fails.
            if (rows.isEmpty() || QImage::fromData(*rows.first().at(0), "BMP").isNull())
                throw Error(ErrorNumber::Internal, QStringLiteral("No picture loaded"));
        });
}

void RegisterReportHeader(BenchDatabase& db) {
    // Built once, outside timing, from the program's header statement for this dialect. The floor
    // supplies the admission and file name as its two values, in the order :idnum, :filename.
    const QString sql = FloorStatement(diagram::ReportHeaderStatement(db.connection().dialect()),
                                       {QStringLiteral(":idnum"), QStringLiteral(":filename")});
    Register(
        db, QStringLiteral("Examination-report header"), ReadIterations, Nothing,
        [&db] {
            if (!diagram::ReadReportHeader(db.connection(), db.admission(), diagram::kFrontBackFile))
                throw Error(ErrorNumber::Internal, QStringLiteral("No report header"));
        },
        Nothing,
        [&db, sql] {
            // The floor runs the statement and reads up to one row. It does not check that a row
            // came back.
            db.floor().query(sql, {FloorValue::text(db.admission()), FloorValue::text(diagram::kFrontBackFile)}, 1);
        });
}

} // namespace

DatabaseBenchmarks::DatabaseBenchmarks() {
    // The printouts become PDF files in the benchmark's own folders, as on a ward without a printer.
    hospital::RegisterComponents();
    PrintService::setForcePdf(true);
    audit::RecordPrintouts();
}
DatabaseBenchmarks::~DatabaseBenchmarks() = default;

void DatabaseBenchmarks::add(BenchDatabase& db) {
    // Each database gets its own window and temporary folder. They are held in vectors because the
    // registered lambdas keep references to them.
    m_windows.push_back(std::make_unique<Window>());
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    Window& window = *m_windows.back();

    RegisterLoadData(db, m_boxes, window);
    RegisterSave(db, m_boxes, window);
    RegisterPastAdmissions(db, QStringLiteral("Past admissions, empty prefix"), QString());
    RegisterPastAdmissions(db, QStringLiteral("Past admissions, common prefix \"%1\"").arg(db.commonPrefix()), db.commonPrefix());
    RegisterPastAdmissions(db, QStringLiteral("Past admissions, rare prefix \"%1\"").arg(db.rarePrefix()), db.rarePrefix());
    RegisterVitalsHistory(db);
    // Pictures use a temporary folder prepared inside this database's folder.
    RegisterPictures(db, diagram::PrepareTemporaryFolder(m_folders.back()->path()));
    RegisterReportHeader(db);
    // Printouts go to the folder of the database being added.
    PrintService::setPdfFolder(m_folders.back()->path());
    // The nurse-action benchmarks share the same message-box catcher and the same folder.
    m_nurseActions.push_back(std::make_unique<NurseActionBenchmarks>(db, m_boxes, m_folders.back()->path()));
}

} // namespace ward::bench
