/*
 * Replays the program's database statements through the floor connection, so each figure can be
 * compared with the same work done without the program in between. Statements come from the
 * program's own builders where it has them, and FloorStatement renumbers their named placeholders
 * to $n. The audit trail is chained by hand on SQLite; on a server, the journal and linking
 * functions do the work. A caller holding an open transaction calls AuditLineThroughFloor and then
 * CommitAuditedThroughFloor, while AuditAppendThroughFloor does both itself. The searches first
 * read counts that decide which statement follows.
 */
#include "floorqueries.h"

#include "admission/pastadmissions.h"
#include "admission/vitalshistory.h"
#include "base/error.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/hospitaladmission.h"
#include "hospital/patientsearchquery.h"

#include <QCryptographicHash>
#include <QSet>

namespace ward::bench {

// Every occurrence of a placeholder becomes the same number, so {":a", ":b"} turns each ":a" into
// $1 and each ":b" into $2, and a name used twice binds one value. Replacement is plain text, so
// list a name before any shorter name that is its prefix.
QString FloorStatement(QString sql, const QStringList& placeholders) {
    for (int i = 0; i < placeholders.size(); ++i) sql.replace(placeholders.at(i), QStringLiteral("$%1").arg(i + 1));
    return sql;
}

namespace {
// The audit action the program records when an admission is opened.
const QString AdmissionViewed = QStringLiteral("AdmissionViewed");

// Runs once per BenchDatabase object, remembered by address in a set that lives for the whole
// process.
void CreateFloorTrail(BenchDatabase& db) {
    static QSet<const BenchDatabase*> created;
    if (created.contains(&db)) return;
    const bool sqlite = db.isSqlite();
    // SQLite takes the schema on the index name and a bare table in ON; a server takes a bare
    // index name and a qualified table.
    const QString prefix = sqlite ? QStringLiteral("Audit.") : QString();
    const QString table = sqlite ? QStringLiteral("tbFloorTrail") : QStringLiteral("Audit.tbFloorTrail");
    db.floor().query(QStringLiteral("CREATE TABLE IF NOT EXISTS Audit.tbFloorTrail (Seq bigint PRIMARY KEY, EventTime text,"
                                    " EmployeeCode text, Host text, OsUser text, Action text, IDNum text, Details text,"
                                    " PrevHash text, RowHash text)"),
                     {});
    // On SQLite, for example, this builds "CREATE INDEX IF NOT EXISTS Audit.ix_tbfloortrail_idnum
    // ON tbFloorTrail (IDNum, Seq)".
    for (const auto& [name, columns] : {std::pair{QStringLiteral("idnum"), QStringLiteral("IDNum, Seq")},
                                        std::pair{QStringLiteral("employee"), QStringLiteral("EmployeeCode, Seq")},
                                        std::pair{QStringLiteral("eventtime"), QStringLiteral("EventTime")}})
        db.floor().query(QStringLiteral("CREATE INDEX IF NOT EXISTS %1ix_tbfloortrail_%2 ON %3 (%4)").arg(prefix, name, table, columns), {});
    created.insert(&db);
}
} // namespace

namespace {
// On a server the row goes to the journal through the server's function, inside the floor's
// transaction, as the program's does; the chain itself is the server's work (LinkThroughFloor).
void JournalLineThroughFloor(BenchDatabase& db, const QString& action, const QString& details) {
    // The returned columns are read from the server but not used by the bench.
    db.floor().query(QStringLiteral("SELECT r_key, r_time, r_host, r_os_user FROM Audit.append_row($1, $2, $3, $4, $5, $6)"),
                     {FloorValue::text(QStringLiteral("N0001")), FloorValue::text(action), FloorValue::text(db.admission()),
                      FloorValue::text(details), FloorValue::text(QStringLiteral("bench")), FloorValue::text(QStringLiteral("bench"))});
}

// Once the row is committed: the server links the journal into the chain, again for as long as it
// found rows others left to it.
void LinkThroughFloor(BenchDatabase& db) {
    // The loop's work is all in its condition: link_journal is called again while it returns the
    // text "t", PostgreSQL's text form of true. One row with one column is assumed.
    while (db.floor().query(QStringLiteral("SELECT Audit.link_journal(false)"), {}).first().first() == QByteArray("t")) {
    }
}

// The file database's one writer chains the row itself: the chain's last line, the clock, the insert.
void ChainedLineThroughFloor(BenchDatabase& db, const QString& action, const QString& details) {
    CreateFloorTrail(db);
    const SqlDialect& dialect = db.connection().dialect();
    FloorDatabase& floor = db.floor();
    // Only the newest line is needed, so both the SQL limit and maxRows are 1.
    const auto last = floor.query(QStringLiteral("SELECT Seq, RowHash FROM Audit.tbFloorTrail ORDER BY Seq DESC") + dialect.limit(1), {}, 1);
    // On an empty trail the chain starts at Seq 1, with a previous hash of 64 '0' characters, the
    // length of a hex SHA-256.
    const qint64 seq = last.isEmpty() ? 1 : last.first().at(0)->toLongLong() + 1;
    const QByteArray previous = last.isEmpty() ? QByteArray(64, '0') : *last.first().at(1);
    // The timestamp comes from the database's clock and format, not from this process.
    const QByteArray now = *floor.query(QStringLiteral("SELECT ") + dialect.serverUtcText(), {}, 1).first().at(0);
    // This order is both the order that is hashed and the order of $1 to $9 in the insert.
    const QStringList fields{QString::number(seq), QString::fromUtf8(now), QStringLiteral("N0001"), QStringLiteral("bench"),
                             QStringLiteral("bench"), action, db.admission(), details, QString::fromUtf8(previous)};
    // Fields are joined with the 0x1F separator, and the hash of their UTF-8 bytes becomes 64 hex
    // characters, bound last as $10.
    const QByteArray hash = QCryptographicHash::hash(fields.join(u'\x1f').toUtf8(), QCryptographicHash::Sha256).toHex();
    QVector<FloorValue> values;
    for (const QString& field : fields) values << FloorValue::text(field);
    values << FloorValue::text(QString::fromLatin1(hash));
    floor.query(QStringLiteral("INSERT INTO Audit.tbFloorTrail (Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum,"
                               " Details, PrevHash, RowHash) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"),
                values);
}
} // namespace

void AuditLineThroughFloor(BenchDatabase& db, const QString& action, const QString& details) {
    if (db.isSqlite()) ChainedLineThroughFloor(db, action, details);
    else JournalLineThroughFloor(db, action, details);
}

// COMMIT must come first; the server links only rows already committed.
void CommitAuditedThroughFloor(BenchDatabase& db) {
    db.floor().query(QStringLiteral("COMMIT"), {});
    if (!db.isSqlite()) LinkThroughFloor(db);
}

void AuditAppendThroughFloor(BenchDatabase& db, const QString& action, const QString& details) {
    if (db.isSqlite()) {
        // On SQLite, reading the last line and inserting the next share one transaction, so their
        // commit is a single step.
        db.floor().query(db.connection().dialect().beginTransaction(), {});
        ChainedLineThroughFloor(db, action, details);
        db.floor().query(QStringLiteral("COMMIT"), {});
        return;
    }
    // One statement outside a transaction commits on its own.
    JournalLineThroughFloor(db, action, details);
    LinkThroughFloor(db);
}

void LoadDataThroughFloor(BenchDatabase& db) {
    // Built once per process, with :idnum renumbered to $1.
    static const QString admissionSelect =
        FloorStatement(hospital::HospitalAdmission::SelectStatement(), {QStringLiteral(":idnum")});
    const SqlDialect& dialect = db.connection().dialect();
    const QVector<FloorValue> id{FloorValue::text(db.admission())};
    FloorDatabase& floor = db.floor();
    // Each read takes at most one row, as a single admission view needs.
    floor.query(admissionSelect, id, 1);
    floor.query(QStringLiteral("SELECT * FROM Patient_Data.tbPatientHistory WHERE IDnum = $1"), id, 1);
    floor.query(QStringLiteral("SELECT * FROM Station.tbNurseProfile WHERE IDNum = $1"), id, 1);
    // The earliest valid reading by TransNum, which is the row the ascending order and a limit of
    // 1 leave.
    floor.query(QStringLiteral("SELECT * FROM Station.tbNurseVitalSigns WHERE IDNum = $1 AND %1 ORDER BY TransNum ASC%2")
                    .arg(dialect.validMarker(QStringLiteral("Marker")), dialect.limit(1)),
                id, 1);
    AuditAppendThroughFloor(db, AdmissionViewed, QString());
}

QVector<FloorRow> PastAdmissionsThroughFloor(BenchDatabase& db, const QString& prefix) {
    const SqlDialect& dialect = db.connection().dialect();
    const QString match = dialect.beginsWith(QStringLiteral("LastName"), QStringLiteral("$1"));
    const QString list = QStringLiteral("SELECT PAT.HOSPNUM, PAT.IDnum, AdmDate, LastName || ' ' || FirstName AS Name"
                                        " FROM Patient_Data.tbPatient PAT LEFT OUTER JOIN Patient_Data.tbMaster MAS"
                                        " ON PAT.HOSPNUM = MAS.HOSPNUM WHERE %1 ORDER BY IDnum DESC %2");
    const QString limit = dialect.limit(admission::kPastAdmissionsLimit);
    const QVector<FloorValue> pattern{FloorValue::text(LikeTypedPattern(prefix))};
    const QString newestFirst = list.arg(match, limit);
    // Plans of their own for a common name and a rare one, as the program's.
    FloorDatabase& floor = db.floor();
    // An empty prefix skips the count and goes straight to the newest-first list.
    if (prefix.isEmpty()) return floor.queryPlannedEachRun(newestFirst, pattern);

    // The count stops at kFewPatientsSearchedFirst + 1 rows, so that value means "more than few"
    // without counting every match.
    const QString count = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM Patient_Data.tbMaster WHERE %1 %2) few")
                              .arg(match, dialect.limit(admission::kFewPatientsSearchedFirst + 1));
    const int patients = floor.queryPlannedEachRun(count, pattern).first().first()->toInt();
    if (patients == 0) return {};
    if (patients > admission::kFewPatientsSearchedFirst) return floor.queryPlannedEachRun(newestFirst, pattern);
    // The match appears twice here; both copies use $1, so the one pattern value serves both.
    const QString patientFirst =
        list.arg(match + QStringLiteral(" AND PAT.HOSPNUM IN (SELECT HOSPNUM FROM Patient_Data.tbMaster WHERE %1)").arg(match),
                 limit);
    return floor.queryPlannedEachRun(patientFirst, pattern);
}

QVector<FloorRow> VitalsHistoryThroughFloor(BenchDatabase& db) {
    // Built once per process. It uses the model's own column list, takes the newest TransNum first
    // and reads every row.
    static const QString sql = QStringLiteral("SELECT %1 FROM Station.tbNurseVitalSigns WHERE IDnum = $1 ORDER BY TransNum DESC")
                                   .arg(admission::VitalsHistoryModel::columns().join(QStringLiteral(", ")));
    return db.floor().query(sql, {FloorValue::text(db.admission())});
}

QImage StoredViewThroughFloor(BenchDatabase& db, const QString& fileName) {
    const auto rows = db.floor().query(QStringLiteral("SELECT PatImage FROM patient_files.tbpatientimage"
                                                      " WHERE IDNum = $1 AND FileName = $2"),
                                       {FloorValue::text(db.admission()), FloorValue::text(fileName)}, 1, true);
    // Both a missing row and a NULL picture count as "no stored view". Bytes that do not decode
    // give a null QImage instead of an error.
    if (rows.isEmpty() || !rows.first().at(0)) throw Error(ErrorNumber::Database, QStringLiteral("No stored view ") + fileName);
    return QImage::fromData(*rows.first().at(0));
}

QVector<FloorRow> PatientSearchThroughFloor(BenchDatabase& db, const QString& text) {
    const SqlDialect& dialect = db.connection().dialect();
    const FloorValue pattern = FloorValue::text(LikePrefixPattern(text));
    // Table sizes are read first, because each kind's bound depends on them.
    const FloorRow sizeRow = db.floor().query(hospital::TableSizesSql(dialect), {}).first();
    const hospital::TableSizes sizes{sizeRow.at(0)->toLongLong(), sizeRow.at(1)->toLongLong()};
    hospital::KindCounts bounds{};
    QStringList every;
    for (size_t i = 0; i < hospital::kMatchKinds.size(); ++i) {
        bounds[i] = hospital::RouteBound(dialect, hospital::kMatchKinds[i], sizes, hospital::frmPatientSearch::kMaxRows);
        every << hospital::MatchPlaceholder(hospital::kMatchKinds[i]);
    }
    // Every kind's placeholder is bound to the same prefix pattern, and one row of counts comes
    // back in kMatchKinds order.
    const FloorRow counts = db.floor()
                                .queryPlannedEachRun(FloorStatement(hospital::MatchCountsSql(dialect, bounds), every),
                                       QVector<FloorValue>(every.size(), pattern))
                                .first();
    hospital::SearchRoutes routes{};
    QStringList placeholders;
    for (size_t i = 0; i < hospital::kMatchKinds.size(); ++i) {
        routes[i] = hospital::RouteForCount(counts.at(static_cast<qsizetype>(i))->toInt(), bounds[i]);
        // Only kinds with a route other than NoMatch keep their placeholder, and FloorStatement
        // numbers the kept ones $1, $2, ... in kind order.
        if (routes[i] != hospital::MatchRoute::NoMatch) placeholders << every.at(static_cast<qsizetype>(i));
    }
    // With no kind matching there is no search statement to run.
    if (placeholders.isEmpty()) return {};
    const QString sql =
        FloorStatement(hospital::AdmissionSearchSql(dialect, hospital::frmPatientSearch::kMaxRows, routes), placeholders);
    return db.floor().queryPlannedEachRun(sql, QVector<FloorValue>(placeholders.size(), pattern));
}

} // namespace ward::bench
