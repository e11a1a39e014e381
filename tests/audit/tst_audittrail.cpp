// The audit trail itself: an unbroken hash chain that names the first row changed or removed by
// hand, rows that cannot be updated or deleted, appends from several workstations at once that
// never fork the chain, the program's PostgreSQL role that may only add rows (through the owner's
// function, which stamps them itself), an admission's history read through its index, checkpoints
// kept outside the database that catch rows cut from the end, an emptied table and a history
// rewritten with fresh hashes, and the copy of each row in the system log.

#include "audit/auditquery.h"
#include "audit/audittrail.h"
#include "audit/auditverifier.h"
#include "audit/checkpoint.h"
#include "audit/signingkey.h"
#include "audit/systemlog.h"
#include "db/transaction.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/accounts.h"
#include "hospital/database/programrole.h"
#include "hospital/database/signinguard.h"
#include "db/statement.h"
#include "base/error.h"
#include "testhospital.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <thread>

using ward::audit::Action;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// Definitions and role changes cannot be prepared; they run as plain text.
void runPlain(ward::DbConnection& connection, const QString& sql) {
    // QFAIL records the failure with the statement and the error text, then returns from this
    // helper only, so the calling test goes on to its next step.
    try {
        connection.execute(sql);
    } catch (const ward::Error& error) {
        QFAIL(qPrintable(sql + u": "_qs + error.description()));
    }
}

// Any ward::Error counts as a refusal here, whatever its cause; programRoleMayOnlyAddRows checks
// the error text where the cause matters.
bool refused(TestHospital& hospital, const QString& sql) {
    try {
        hospital.exec(sql);
    } catch (const ward::Error&) {
        return true;
    }
    return false;
}

// Every row is an AdmissionViewed with empty details, and the admission number cycles through A0
// to A6, so eight rows give A0..A6 and then A0 again.
void appendRows(ward::DbConnection& connection, int count, const QString& employee) {
    for (int i = 0; i < count; ++i)
        ward::audit::AppendOnItsOwn(connection, {employee, Action::AdmissionViewed, u"A%1"_qs.arg(i % 7), QString()});
}

// Removes the protection a person with the database owner's rights could remove.
void dropProtection(TestHospital& hospital) {
    // SQLite loses its two named triggers. PostgreSQL keeps them but disables every user trigger
    // on the table, which an owner can later turn back on. Either way the tampering statements
    // that follow can change or delete rows.
    if (hospital.backend() == Backend::SQLite) {
        runPlain(hospital.connection(), u"DROP TRIGGER Audit.tr_audittrail_no_update"_qs);
        runPlain(hospital.connection(), u"DROP TRIGGER Audit.tr_audittrail_no_delete"_qs);
    } else {
        runPlain(hospital.connection(), u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
    }
}

// What someone with the owner's rights could do without leaving a broken link: change a row and
// compute every hash from there on again.
void rewriteAndRehash(TestHospital& hospital, qint64 fromSeq) {
    // Walks every row from the genesis hash. Rows before fromSeq keep their stored hashes. From
    // fromSeq on, each row is relinked and rehashed, so the rewritten chain still verifies. For
    // example, with fromSeq 3, rows 1 and 2 stay as they are, row 3 gets new details and a new
    // hash, and row 4 then points at that new hash.
    QList<ward::audit::Row> rows = ward::audit::ReadRows(hospital.connection(), {});
    QString previous = ward::audit::kGenesisHash;
    for (ward::audit::Row& row : rows) {
        if (row.seq == fromSeq) row.details = u"nothing happened here"_qs;
        if (row.seq >= fromSeq) {
            row.prevHash = previous;
            row.rowHash = ward::audit::RowHash(row);
            hospital.exec(u"UPDATE Audit.tbAuditTrail SET Details = :d, PrevHash = :p, RowHash = :h WHERE Seq = :s"_qs,
                          {{u":d"_qs, row.details}, {u":p"_qs, row.prevHash}, {u":h"_qs, row.rowHash}, {u":s"_qs, row.seq}});
        }
        // This takes the hash after any rewrite, so the next row links to the rewritten one and
        // not to the value that was stored before.
        previous = row.rowHash;
    }
}

// TakeCheckpoint runs inside its own transaction, which is committed before the checkpoint is
// handed back.
ward::audit::Checkpoint checkpointNow(ward::DbConnection& connection) {
    ward::Transaction transaction(connection);
    const ward::audit::Checkpoint checkpoint = ward::audit::TakeCheckpoint(connection);
    transaction.commit();
    return checkpoint;
}

} // namespace

// Four of the tests run once per backend, and the two that touch server roles or the SQLite
// planner run on one backend only.
class TestAuditTrail : public QObject {
    Q_OBJECT
private slots:
    void chainNamesTheFirstTamperedRow_data();
    void chainNamesTheFirstTamperedRow();
    void checkpointsCatchWhatTheChainCannot_data();
    void checkpointsCatchWhatTheChainCannot();
    void checkpointLineSurvivesTheSystemLog();
    void systemLogCopiesEachRow_data();
    void systemLogCopiesEachRow();
    // This fills the per-backend rows that WARD_FETCH_BACKEND reads in the matching test.
    void updateAndDeleteAreRefused_data() { ward::test::AddBackendRows(); }
    void updateAndDeleteAreRefused();
    void concurrentWritersKeepOneChain_data() { ward::test::AddBackendRows(); }
    void concurrentWritersKeepOneChain();
    void filtersSelectRows_data() { ward::test::AddBackendRows(); }
    void filtersSelectRows();
    void programRoleMayOnlyAddRows();
    void admissionHistoryUsesItsIndex();
};

void TestAuditTrail::chainNamesTheFirstTamperedRow_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<qint64>("broken");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("intactBefore");
    // Every case runs on both backends, and the backend name prefixes each row name.
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        const QByteArray prefix = QByteArray(name) + ' ';
        // Here reason is empty, and every reason contains the empty string, so only the sequence
        // number and the count are checked. An intact chain reports 0 as its first broken row.
        QTest::newRow(prefix + "untouched") << backend << QString() << qint64(0) << QString() << qint64(8);
        QTest::newRow(prefix + "details changed")
            << backend << u"UPDATE Audit.tbAuditTrail SET Details = 'nothing' WHERE Seq = 3"_qs << qint64(3) << u"content"_qs << qint64(2);
        QTest::newRow(prefix + "employee changed")
            << backend << u"UPDATE Audit.tbAuditTrail SET EmployeeCode = 'N9' WHERE Seq = 5"_qs << qint64(5) << u"content"_qs << qint64(4);
        // Deleting row 4 leaves row 5 pointing at a hash that is no longer there, so the break is
        // named at 5 as "missing", after rows 1 to 3 were checked.
        QTest::newRow(prefix + "row removed")
            << backend << u"DELETE FROM Audit.tbAuditTrail WHERE Seq = 4"_qs << qint64(5) << u"missing"_qs << qint64(3);
        // Row 2's stored hash no longer matches its content. Row 3's link breaks as well, but only
        // the first break is named, after one good row.
        QTest::newRow(prefix + "hash replaced")
            << backend << u"UPDATE Audit.tbAuditTrail SET RowHash = PrevHash WHERE Seq = 2"_qs << qint64(2) << u"content"_qs << qint64(1);
    }
}

void TestAuditTrail::chainNamesTheFirstTamperedRow() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, tamper);
    QFETCH(qint64, broken);
    QFETCH(QString, reason);
    QFETCH(qint64, intactBefore);
    TestHospital hospital(backend);
    appendRows(hospital.connection(), 8, u"N1001"_qs);
    // The chain is confirmed intact before tampering, so any break found later comes from the
    // tamper statement.
    QVERIFY(ward::audit::Verify(hospital.connection()).intact());

    if (!tamper.isEmpty()) {
        dropProtection(hospital);
        hospital.exec(tamper);
    }
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QCOMPARE(result.firstBrokenSeq, broken);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    // rowsChecked counts the rows verified before the break, which is the intactBefore column.
    QCOMPARE(result.rowsChecked, intactBefore);
}

void TestAuditTrail::checkpointsCatchWhatTheChainCannot_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<bool>("withCheckpoint");
    QTest::addColumn<QString>("reason"); // empty: the trail passes
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        const QByteArray prefix = QByteArray(name) + ' ';
        QTest::newRow(prefix + "untouched, no checkpoint") << backend << QString() << false << QString();
        QTest::newRow(prefix + "untouched, signed checkpoint") << backend << QString() << true << QString();
        // "cut N" deletes the newest N of the eight rows. The chain that is left is still
        // unbroken, so only the checkpoint can show that rows are missing.
        QTest::newRow(prefix + "newest row cut") << backend << u"cut 1"_qs << true << u"cut from the end: the checkpoint"_qs;
        QTest::newRow(prefix + "newest five cut") << backend << u"cut 5"_qs << true << u"but the trail ends at row 3"_qs;
        QTest::newRow(prefix + "every row deleted") << backend << u"cut 8"_qs << true << u"every row was deleted"_qs;
        QTest::newRow(prefix + "rewritten and re-hashed") << backend << u"rewrite"_qs << true
                                                          << u"history was rewritten: row 8 no longer has the hash"_qs;
        QTest::newRow(prefix + "checkpoint altered") << backend << u"alter checkpoint"_qs << true << u"bad signature"_qs;
        QTest::newRow(prefix + "checkpoint re-signed") << backend << u"other key"_qs << true << u"signed with another key"_qs;
        // keyId and signature are both cleared, and seq is changed as well, so no field still
        // matches a signature.
        QTest::newRow(prefix + "signature stripped") << backend << u"strip signature"_qs << true << u"is not signed"_qs;
    }
}

void TestAuditTrail::checkpointsCatchWhatTheChainCannot() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, tamper);
    QFETCH(bool, withCheckpoint);
    QFETCH(QString, reason);
    TestHospital hospital(backend);
    QTemporaryDir keys;
    // Two keys are made. The anchor loads audit.key.pub from the same folder, so a checkpoint
    // signed with other.key has to fail as signed with another key.
    ward::audit::SigningKey::Generate(keys.filePath(u"audit.key"_qs));
    ward::audit::SigningKey::Generate(keys.filePath(u"other.key"_qs));
    const ward::audit::SigningKey key = ward::audit::SigningKey::Load(keys.filePath(u"audit.key"_qs));
    appendRows(hospital.connection(), 8, u"N1001"_qs);
    // After eight appends the checkpoint covers seq 8 and 8 rows, which gives the cut cases
    // something to compare against.
    ward::audit::Checkpoint checkpoint = checkpointNow(hospital.connection());
    QCOMPARE(checkpoint.seq, qint64(8));
    QCOMPARE(checkpoint.rows, qint64(8));
    // The checkpoint is signed before the checkpoint tampers below, so each of those cases changes
    // a checkpoint that was already signed.
    checkpoint.signWith(key);

    if (tamper.startsWith(u"cut"_qs)) {
        dropProtection(hospital);
        // The number after "cut " gives the rows to drop. For "cut 5", mid(4) is "5", so keep is 3
        // and seqs 4 to 8 are deleted. For "cut 8", keep is 0 and the table is emptied.
        hospital.exec(u"DELETE FROM Audit.tbAuditTrail WHERE Seq > :keep"_qs, {{u":keep"_qs, 8 - tamper.mid(4).toInt()}});
    } else if (tamper == u"rewrite") {
        dropProtection(hospital);
        rewriteAndRehash(hospital, 3);
        // The chain alone cannot tell.
        QVERIFY(ward::audit::Verify(hospital.connection()).intact());
    } else if (tamper == u"alter checkpoint") {
        // The seq changes after signing, so the old signature no longer covers the fields.
        checkpoint.seq = 3;
    } else if (tamper == u"other key") {
        // The seq changes and is re-signed with the second key. The signature is valid, but not
        // under the public key the verifier is given.
        checkpoint.seq = 3;
        checkpoint.signWith(ward::audit::SigningKey::Load(keys.filePath(u"other.key"_qs)));
    } else if (tamper == u"strip signature") {
        checkpoint.seq = 3;
        checkpoint.keyId.clear();
        checkpoint.signature.clear();
    }
    // Rows written after the checkpoint do not disturb it.
    if (tamper.isEmpty()) appendRows(hospital.connection(), 2, u"N1002"_qs);

    ward::audit::Anchors anchors;
    if (withCheckpoint) {
        // The checkpoint goes out as a text line and comes back through Parse, as it would when
        // read from a log, before it is used as an anchor.
        const std::optional<ward::audit::Checkpoint> read = ward::audit::Checkpoint::Parse(checkpoint.line());
        QVERIFY(read.has_value());
        anchors.checkpoints << *read;
        anchors.publicKey = ward::audit::LoadPublicKey(keys.filePath(u"audit.key.pub"_qs));
    }
    // With withCheckpoint false the anchors stay empty, and only the chain is checked.
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection(), anchors);
    if (reason.isEmpty()) {
        QVERIFY2(result.intact(), qPrintable(result.reason));
        // Eight rows plus the two appended after the checkpoint make 10.
        QCOMPARE(result.rowsChecked, qint64(10));
    } else {
        QVERIFY(!result.intact());
        // Every failing case here must be reported as a missed checkpoint and not only as a chain
        // break.
        QVERIFY(result.checkpointMissed);
        QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    }
}

// The checkpoint printed into the system log comes back whole from a line with the log's prefix;
// a damaged one is no checkpoint; the times that go backwards are reported, not failed.
void TestAuditTrail::checkpointLineSurvivesTheSystemLog() {
    TestHospital hospital(Backend::SQLite);
    appendRows(hospital.connection(), 3, u"N1001"_qs);
    const ward::audit::Checkpoint checkpoint = checkpointNow(hospital.connection());
    const QString line = checkpoint.line();
    // The checkpoint has to fit on one line, or a system log would split it.
    QVERIFY(!line.contains(u'\n'));
    // A system-log style prefix sits in front of the checkpoint text, and Parse must still find
    // the checkpoint after it.
    const auto parsed = ward::audit::Checkpoint::Parse(u"Dec 13 03:55:12 ward-db hospital-db[812]: "_qs + line);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->line(), line);
    // Two extra characters after "hash=" damage the hash field, and Parse must then return nothing
    // instead of a partial checkpoint.
    QVERIFY(!ward::audit::Checkpoint::Parse(QString(line).replace(u"hash="_qs, u"hash=zz"_qs)).has_value());

    dropProtection(hospital);
    // The update runs before the rehash, so ReadRows picks up the new time and the rehash covers
    // it. The chain then verifies as intact even though row 2 is now dated before row 1.
    hospital.exec(u"UPDATE Audit.tbAuditTrail SET EventTime = '2000-01-01T00:00:00.000Z' WHERE Seq = 2"_qs);
    rewriteAndRehash(hospital, 2);
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY(result.intact());
    // Only row 2 goes back in time. Row 3 is later than row 2, so one backwards step is counted,
    // reported as an example and not treated as a failure.
    QCOMPARE(result.timesBackwards, qint64(1));
    QVERIFY2(result.backwardExamples.value(0).startsWith(u"row 2 (2000-01-01T00:00:00.000Z) is earlier than row 1"_qs),
             qPrintable(result.backwardExamples.join(u'\n')));
}

void TestAuditTrail::systemLogCopiesEachRow_data() {
    QTest::addColumn<Backend>("backend");
    // The -1 case is passed to configure as an empty optional, and the other two as false or true.
    QTest::addColumn<int>("setting"); // -1 unset, 0 false, 1 true
    QTest::addColumn<bool>("copied");
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        const bool server = backend == Backend::PostgreSQL;
        // Left unset, copying follows the backend: on for PostgreSQL and off for SQLite.
        QTest::addRow("%s unset", name) << backend << -1 << server;
        QTest::addRow("%s on", name) << backend << 1 << true;
        QTest::addRow("%s off", name) << backend << 0 << false;
    }
}

// One line per row, with what finds the row again and nothing of the patient's.
void TestAuditTrail::systemLogCopiesEachRow() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(int, setting);
    QFETCH(bool, copied);
    TestHospital hospital(backend);
    QStringList lines;
    // The sink captures the local list by reference, so it is reset below before the list goes out
    // of scope.
    ward::audit::SystemLog::setSink([&lines](const QString& line) { lines << line; });
    ward::audit::SystemLog::configure(setting < 0 ? std::nullopt : std::optional<bool>(setting == 1));
    const ward::audit::Row first = ward::audit::AppendOnItsOwn(
        hospital.connection(), {u"N1001"_qs, Action::Printed, u"A1"_qs, u"discharge summary of Juan Dela Cruz"_qs});
    const ward::audit::Row second = ward::audit::AppendOnItsOwn(
        hospital.connection(), {u"N1002"_qs, Action::AdmissionViewed, u"A2\nward-audit seq=99"_qs, QString()});
    ward::audit::SystemLog::setSink({});
    // The default setting is restored so that later tests are not affected by this case.
    ward::audit::SystemLog::configure(std::nullopt);

    if (!copied) {
        // With copying off, no line at all reaches the sink.
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines.size(), 2);
    QVERIFY(!lines.at(0).contains(u"Juan"_qs));
    if (backend == Backend::SQLite) {
        // On SQLite the line carries the row's seq and hash, which are known as soon as the row is
        // appended.
        QCOMPARE(lines.at(0), u"ward-audit seq=1 action=printed admission=A1 employee=N1001 hash=%1"_qs.arg(first.rowHash));
        // A line break typed into an admission number cannot make a second line.
        QCOMPARE(lines.at(1), u"ward-audit seq=2 action=\"admission viewed\" admission=\"A2ward-audit seq=99\""
                              " employee=N1002 hash=%1"_qs.arg(second.rowHash));
        return;
    }
    // The server links the row after its commit; the line names it by its journal key and time,
    // which find the linked row.
    QCOMPARE(lines.at(0), u"ward-audit journal=%1 time=%2 action=printed admission=A1 employee=N1001"_qs
                              .arg(first.journalKey)
                              .arg(first.eventTime));
    QCOMPARE(lines.at(1), u"ward-audit journal=%1 time=%2 action=\"admission viewed\" admission=\"A2ward-audit seq=99\""
                          " employee=N1002"_qs.arg(second.journalKey).arg(second.eventTime));
    const QList<ward::audit::Row> linked = ward::audit::ReadRows(hospital.connection(), {});
    QCOMPARE(linked.size(), 2);
    QCOMPARE(linked.at(0).eventTime, first.eventTime);
    QCOMPARE(linked.at(0).details, first.details);
    QCOMPARE(linked.at(1).eventTime, second.eventTime);
    // Journal keys rise with each append, so the first row's key is the smaller one.
    QVERIFY(first.journalKey < second.journalKey);
}

void TestAuditTrail::updateAndDeleteAreRefused() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    appendRows(hospital.connection(), 2, u"N1001"_qs);
    // There is no WHERE clause, so every row is a target, and the update is still refused.
    QVERIFY(refused(hospital, u"UPDATE Audit.tbAuditTrail SET Details = 'x'"_qs));
    QVERIFY(refused(hospital, u"DELETE FROM Audit.tbAuditTrail WHERE Seq = 2"_qs));
    if (backend == Backend::PostgreSQL) {
        bool truncated = true;
        try {
            // TRUNCATE runs as plain text on the connection, on PostgreSQL only.
            hospital.connection().execute(u"TRUNCATE Audit.tbAuditTrail"_qs);
        } catch (const ward::Error&) {
            truncated = false;
        }
        QVERIFY(!truncated);
        // Rows wait in the journal until they are linked; not even the owner takes them out by hand.
        QVERIFY(refused(hospital, u"UPDATE Audit.tbAuditJournal SET Details = 'x'"_qs));
        QVERIFY(refused(hospital, u"DELETE FROM Audit.tbAuditJournal"_qs));
    }
    // Both rows survive all the refused statements.
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail"_qs), 2);
    // Running the schema again over the database keeps the rows and the protection.
    ward::hospital::CreateSchema(hospital.connection());
    QCOMPARE(hospital.count(u"SELECT count(*) FROM Audit.tbAuditTrail"_qs), 2);
    QVERIFY(refused(hospital, u"DELETE FROM Audit.tbAuditTrail"_qs));
    QVERIFY(ward::audit::Verify(hospital.connection()).intact());
}

void TestAuditTrail::concurrentWritersKeepOneChain() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    constexpr int kWriters = 3;
    constexpr int kRowsEach = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failures = 0;
    for (int w = 0; w < kWriters; ++w) {
        // Each thread opens its own connection, with a unique name from a UUID, because one Qt SQL
        // connection is not shared across threads. Errors are counted rather than checked with
        // QTest macros inside the thread.
        writers.emplace_back([&, w] {
            try {
                auto connection = ward::hospital::OpenHospitalConnection(
                    hospital.settings(), u"writer-%1-%2"_qs.arg(w).arg(QUuid::createUuid().toString()));
                connection->setCommandTimeout(60);
                appendRows(*connection, kRowsEach, u"N%1"_qs.arg(w));
            } catch (const ward::Error& error) {
                qWarning("%s", qPrintable(error.description()));
                // The counter is atomic because all writers may increment it at the same time.
                ++failures;
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    QCOMPARE(failures.load(), 0);
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY2(result.intact(), qPrintable(result.reason));
    // 3 writers times 25 rows makes 75 rows checked in one unbroken chain, so no two appends took
    // the same link.
    QCOMPARE(result.rowsChecked, qint64(kWriters * kRowsEach));
}

void TestAuditTrail::filtersSelectRows() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    ward::DbConnection& c = hospital.connection();
    // The rows are 1 (N1, A1), 2 (N2, A1) and 3 (N1, A2). The Filter fields, in order, are
    // admission, employee, first date and last date, as the cases below use them.
    ward::audit::AppendOnItsOwn(c, {u"N1"_qs, Action::AdmissionViewed, u"A1"_qs, QString()});
    ward::audit::AppendOnItsOwn(c, {u"N2"_qs, Action::AdmissionSaved, u"A1"_qs, u"x(y)"_qs});
    ward::audit::AppendOnItsOwn(c, {u"N1"_qs, Action::Printed, u"A2"_qs, u"a, \"quoted\" name"_qs});

    const auto seqs = [&](const ward::audit::Filter& filter) {
        QList<qint64> found;
        for (const ward::audit::Row& row : ward::audit::ReadRows(c, filter)) found << row.seq;
        return found;
    };
    const QDate today = QDate::currentDate();
    QCOMPARE(seqs({}), (QList<qint64>{1, 2, 3}));
    QCOMPARE(seqs({u"A1"_qs, {}, {}, {}}), (QList<qint64>{1, 2}));
    QCOMPARE(seqs({{}, u"N1"_qs, {}, {}}), (QList<qint64>{1, 3}));
    QCOMPARE(seqs({u"A1"_qs, u"N1"_qs, {}, {}}), (QList<qint64>{1}));
    // A range from today to today includes its own day, so all three rows written today match.
    QCOMPARE(seqs({{}, {}, today, today}), (QList<qint64>{1, 2, 3}));
    // A range starting tomorrow leaves no rows, and neither does one ending yesterday.
    QCOMPARE(seqs({{}, {}, today.addDays(1), {}}), QList<qint64>{});
    QCOMPARE(seqs({{}, {}, {}, today.addDays(-1)}), QList<qint64>{});

    // Lines are split on CRLF. Index 0 is the header, so index 3 is seq 3.
    const QStringList csv = ward::audit::FormatCsv(ward::audit::ReadRows(c, {})).split(u"\r\n"_qs);
    QCOMPARE(csv.first(), u"seq,time,employee,host,os_user,action,admission,details,prev_hash,row_hash"_qs);
    // The details hold a comma and quotes, so the field is quoted and each inner quote is doubled.
    QVERIFY2(csv.at(3).contains(u",printed,A2,\"a, \"\"quoted\"\" name\","_qs), qPrintable(csv.at(3)));
    QVERIFY(ward::audit::FormatReadable(ward::audit::ReadRows(c, {})).contains(u"admission saved"_qs));
}

void TestAuditTrail::programRoleMayOnlyAddRows() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL, true);
    // Each run creates a new role with a random name and password. The role is dropped at the end
    // of the test.
    const QString role = u"ward_ro_"_qs + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    // CREATE ROLE cannot be prepared, so it runs as plain text.
    runPlain(hospital.connection(), u"CREATE ROLE %1 LOGIN PASSWORD '%2'"_qs.arg(role, password));
    ward::hospital::GrantProgramRole(hospital.connection(), role, true);
    const QString nursePassword = u"correct horse 7"_qs;
    // The nurse account is created so the sign-in below through the program's role has someone to
    // sign in.
    ward::hospital::Accounts(hospital.connection()).add(u"N1001"_qs, u"Rosa Lim"_qs, u"NS"_qs, nursePassword);

    // These are the same server settings, but connecting as the new role instead of the owner.
    ward::hospital::DatabaseSettings asProgram = hospital.settings();
    asProgram.user = role;
    asProgram.password = password;
    {
        auto program = ward::hospital::OpenHospitalConnection(asProgram, u"read-only-program"_qs);
        const QString admission = hospital.scalar(u"SELECT min(IDNum) FROM Patient_Data.tbPatient"_qs);
        // Reading is allowed and recorded.
        ward::Statement read(*program, u"SELECT ChiefComplaint FROM Patient_Data.tbPatientHistory WHERE IDNum = :id"_qs);
        read.bind(u":id"_qs, admission).exec();
        ward::audit::AppendOnItsOwn(*program, {u"N1001"_qs, Action::AdmissionViewed, admission, QString()});
        // Only a "permission denied" error counts. A refusal by a trigger or any other error would
        // not pass.
        const auto refusedFor = [&](const QString& sql) {
            try {
                ward::Statement(*program, sql).exec();
            } catch (const ward::Error& error) {
                return error.description().contains(u"permission denied"_qs);
            }
            return false;
        };
        // Statements that need ownership, such as ALTER or DROP, fail in PostgreSQL with "must be
        // owner" rather than "permission denied", so both texts count here.
        const auto refusedPlain = [&](const QString& sql) {
            try {
                program->execute(sql);
            } catch (const ward::Error& error) {
                return error.description().contains(u"permission denied"_qs) || error.description().contains(u"must be owner"_qs);
            }
            return false;
        };
        QVERIFY(refusedFor(u"UPDATE Patient_Data.tbPatientHistory SET CourseWard = 'x'"_qs));
        // A row forged with any time, employee, host and a hash that fits the chain is refused at the door.
        const ward::audit::Row newest = ward::audit::ReadRows(hospital.connection(), {}).constLast();
        // The forged row takes the next seq and links to the newest row's hash, and its own hash
        // is computed the same way a real row's would be. Only the role's missing INSERT right can
        // stop it.
        ward::audit::Row forged{newest.seq + 1, u"2026-01-01T00:00:00.000Z"_qs, u"D0001"_qs, u"ward-3"_qs, u"nurse"_qs,
                                u"admission saved"_qs, admission, QString(), newest.rowHash, QString()};
        forged.rowHash = ward::audit::RowHash(forged);
        QVERIFY(refusedFor(u"INSERT INTO Audit.tbAuditTrail (Seq, EventTime, EmployeeCode, Host, OsUser, Action, IDNum,"
                           " Details, PrevHash, RowHash) VALUES (%1, '%2', '%3', '%4', '%5', '%6', '%7', '', '%8', '%9')"_qs
                               .arg(forged.seq)
                               .arg(forged.eventTime, forged.employeeCode, forged.host, forged.osUser, forged.action,
                                    forged.admission, forged.prevHash, forged.rowHash)));
        QVERIFY(refusedFor(u"UPDATE Audit.tbAuditTrail SET Details = 'x'"_qs));
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditTrail"_qs));
        // Nor through the journal, where rows wait to be linked.
        QVERIFY(refusedFor(u"INSERT INTO Audit.tbAuditJournal (EventTime, EmployeeCode, Host, OsUser, Action, IDNum,"
                           " Details) VALUES ('%1', 'D0001', 'ward-3', 'nurse', 'admission saved', '%2', '')"_qs
                               .arg(forged.eventTime, admission)));
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditJournal"_qs));
        // The linker's own setting gives the role no right either.
        program->execute(u"SELECT set_config('ward.audit_linking', 'on', false)"_qs);
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditJournal"_qs));
        QVERIFY(refusedPlain(u"TRUNCATE Audit.tbAuditTrail"_qs));
        QVERIFY(refusedPlain(u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs));
        QVERIFY(refusedPlain(u"DROP TABLE Audit.tbAuditTrail"_qs));
        // Even without the append-only trigger the role has no right to change a row.
        runPlain(hospital.connection(), u"ALTER TABLE Audit.tbAuditTrail DISABLE TRIGGER USER"_qs);
        QVERIFY(refusedFor(u"DELETE FROM Audit.tbAuditTrail"_qs));
        runPlain(hospital.connection(), u"ALTER TABLE Audit.tbAuditTrail ENABLE TRIGGER USER"_qs);
        // The program's own appends go through the owner's function, stamped by the server: a sign-in ...
        QCOMPARE(ward::hospital::SignInGuard(*program).attempt(u"n1001"_qs, nursePassword).outcome,
                 ward::hospital::SignInGuard::Outcome::SignedIn);
        // ... and a printout.
        ward::audit::AppendOnItsOwn(*program, {u"N1001"_qs, Action::Printed, admission, u"test page"_qs},
                                    {u"ward-3"_qs, u"nurse"_qs});
    }
    const QList<ward::audit::Row> rows = ward::audit::ReadRows(hospital.connection(), {});
    // The sign-in is the second-last row and the printout is the last.
    const ward::audit::Row signedIn = rows.at(rows.size() - 2);
    QCOMPARE(signedIn.action, u"sign-in"_qs);
    QCOMPARE(signedIn.employeeCode, u"N1001"_qs);
    QVERIFY2(signedIn.osUser.endsWith(u" (%1)"_qs.arg(role)), qPrintable(signedIn.osUser));
    const ward::audit::Row stamped = rows.constLast();
    QCOMPARE(stamped.action, u"printed"_qs);
    QCOMPARE(stamped.osUser, u"nurse (%1)"_qs.arg(role));
    // The client's address as the server saw it (the test server is reached over loopback).
    QVERIFY2(QRegularExpression(u"^ward-3 \\[(127\\.0\\.0\\.1|::1)\\]$"_qs).match(stamped.host).hasMatch(), qPrintable(stamped.host));
    // Rows stamped by the server still form an intact chain.
    const ward::audit::Verification result = ward::audit::Verify(hospital.connection());
    QVERIFY2(result.intact(), qPrintable(result.reason));
    // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so those are
    // reassigned and dropped first.
    runPlain(hospital.connection(), u"REASSIGN OWNED BY %1 TO CURRENT_USER"_qs.arg(role));
    runPlain(hospital.connection(), u"DROP OWNED BY %1"_qs.arg(role));
    runPlain(hospital.connection(), u"DROP ROLE %1"_qs.arg(role));
}

// The history of one admission among many is read through its index, not by reading every row.
void TestAuditTrail::admissionHistoryUsesItsIndex() {
    TestHospital hospital(Backend::SQLite);
    // SQLite's EXPLAIN QUERY PLAN returns one row per plan step, with the step's text in the
    // "detail" column.
    ward::Statement plan(hospital.connection(),
                         u"EXPLAIN QUERY PLAN SELECT %1 FROM %2 WHERE IDNum = :idnum ORDER BY Seq"_qs
                             .arg(ward::audit::RowColumns(), ward::audit::TrailTable(hospital.connection())));
    plan.bind(u":idnum"_qs, u"A1"_qs).exec();
    QStringList steps;
    while (plan.next()) steps << plan.text(u"detail"_qs);
    QVERIFY2(steps.join(u'\n').contains(u"USING INDEX ix_tbaudittrail_idnum"_qs), qPrintable(steps.join(u'\n')));
    // A temporary B-tree would mean SQLite sorts the rows for ORDER BY Seq itself, instead of
    // reading them in index order.
    QVERIFY2(!steps.join(u'\n').contains(u"TEMP B-TREE"_qs), qPrintable(steps.join(u'\n')));
}

// The tests need no GUI, so the application object is created without one.
QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_audittrail.moc"
