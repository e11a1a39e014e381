// Two and three workstations saving one admission at the same moment, round after round, on
// SQLite and PostgreSQL. Each workstation is the admission-record window's controls, loaded,
// edited and resolved by the program's own code on the test's thread, and a connection of its own
// on a thread of its own where its saves run. The saves of a round start together, and one of
// them holds its transaction open at a chosen step while the others run into it.
//
// An oracle replays the round in commit order: at the moment a save compares, the stored value of
// a box is the value of the last committed save that wrote it (or the round's starting value).
// From that it knows exactly which boxes each save must ask about and what every box must hold
// at the end. WARD_TEST_SEED replays a failing run.
#include "admission/admissionloader.h"
#include "admission/admissionrecordlayout.h"
#include "admission/admissionsaver.h"
#include "admission/admissionwriter.h"
#include "admission/saveconflict.h"
#include "admissiontestkit.h"
#include "base/error.h"
#include "db/statement.h"
#include "db/values.h"
#include "startup/messagebox.h"
#include "testseed.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using ward::MsgAnswer;
using ward::admission::ComparableText;
using ward::admission::kRecordFieldCount;
using ward::admission::RecordFields;
using ward::admission::RecordSection;
using ward::admission::SaveRequest;
using ward::test::Backend;
using ward::test::TestHospital;

namespace {

constexpr int kCourseNurse = 16;
constexpr int kCourseHistory = 18;
const char* const kSteps[] = {"locked", "compared", "vital signs", "nurse profile", "patient history", "commit"};

// One save attempt as the oracle needs it.
struct Attempt {
    int workstation = 0;
    SaveRequest request;
    int lockedAt = -1;    // when it read the rows under the lock (a global sequence)
    int committedAt = -1; // when it committed; -1 when it did not
    QList<int> asked;     // the boxes of its question
    ward::admission::SaveConflict conflict;
    QString error;
};

// Where every attempt's steps are numbered, and one attempt per phase holds its transaction.
struct Overlap {
    std::atomic<int> sequence{0};
    std::atomic<int> started{0};
    std::atomic<bool> held{false};
    int attempts = 0;
    const char* holdAt = "locked";
};
Overlap* g_overlap = nullptr;
thread_local Attempt* t_attempt = nullptr;

void ObserveStep(const char* step) {
    Attempt* attempt = t_attempt;
    if (!attempt || !g_overlap)
        return;
    if (qstrcmp(step, "locked") == 0)
        attempt->lockedAt = g_overlap->sequence++;
    if (qstrcmp(step, "commit") == 0)
        attempt->committedAt = g_overlap->sequence++;
    // The first attempt at the chosen step holds its transaction until every other one is under
    // way, and a moment longer, so that they run into it.
    if (qstrcmp(step, g_overlap->holdAt) != 0 || g_overlap->held.exchange(true))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_overlap->started.load() < g_overlap->attempts && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

// A thread with a connection of its own that runs one save at a time.
class SaveThread {
public:
    explicit SaveThread(TestHospital& hospital) : m_thread([this, &hospital] { run(hospital); }) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~SaveThread() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void start(Attempt& attempt, std::atomic<bool>& go) {
        std::lock_guard lock(m_mutex);
        m_attempt = &attempt;
        m_go = &go;
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_attempt == nullptr; });
    }

private:
    void run(TestHospital& hospital) {
        std::unique_ptr<ward::DbConnection> connection;
        {
            std::lock_guard lock(m_mutex);
            connection = hospital.openSecondConnection();
            connection->setCommandTimeout(60);
            m_ready = true;
        }
        m_changed.notify_all();
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_attempt; });
            if (m_stop)
                break;
            Attempt& attempt = *m_attempt;
            lock.unlock();
            while (!m_go->load())
                std::this_thread::yield();
            t_attempt = &attempt;
            ++g_overlap->started;
            try {
                ward::admission::AdmissionWriter(*connection, attempt.request).write();
            } catch (const ward::admission::SaveConflict& conflict) {
                attempt.committedAt = -1;
                attempt.conflict = conflict;
                for (const auto& change : conflict.fields)
                    attempt.asked << change.field;
            } catch (const ward::Error& error) {
                attempt.committedAt = -1;
                attempt.error = error.description();
            }
            t_attempt = nullptr;
            lock.lock();
            m_attempt = nullptr;
            m_changed.notify_all();
        }
        connection.reset();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready = false;
    bool m_stop = false;
    Attempt* m_attempt = nullptr;
    std::atomic<bool>* m_go = nullptr;
    std::thread m_thread;
};

// The admission-record window's controls with what its last load showed.
struct Window {
    Window() { ward::admission::BuildAdmissionRecordLayout(widget, ui); }
    void load(const QString& admissionNumber) {
        for (QPlainTextEdit* box : widget.findChildren<QPlainTextEdit*>())
            box->clear();
        for (QLineEdit* box : widget.findChildren<QLineEdit*>())
            box->clear();
        ui.chkBP->setChecked(true);
        ui.txtID->setReadOnly(false);
        ui.txtID->setText(admissionNumber);
        QVERIFY(ward::admission::AdmissionLoader(ui, loaded).LoadData());
    }
    QWidget widget;
    ward::admission::AdmissionRecordControls ui;
    ward::admission::LoadedAdmission loaded;
};

// Values a box may be given: several per box, so that two workstations sometimes type the same.
QString RandomValue(int field, QRandomGenerator& random) {
    static const QStringList bloodPressures{"120/80", "135/85", "110/70", "/", "normal"};
    static const QStringList temperatures{"37.5", "38.2", "36.9", ""};
    static const QStringList rates{"88", "96", "72", ""};
    static const QStringList texts{"warm", "patient's fever\r\ncough", "O'Brien said: \"stable\"", "",
                                   "dry\r\n\r\nintact", "Fever`s gone", "clear"};
    switch (field) {
    case 0:
        return bloodPressures[random.bounded(bloodPressures.size())];
    case 1:
        return temperatures[random.bounded(temperatures.size())];
    case 2:
    case 3:
    case 4:
        return rates[random.bounded(rates.size())];
    default:
        return texts[random.bounded(texts.size())];
    }
}

// The boxes the rounds edit: vital signs, examination, the course (two stored columns) and history.
const int kEditable[] = {0, 1, 2, 6, 7, 15, kCourseNurse, 19, 20};

} // namespace

class TestConcurrentSaves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void overlappingSavesMergeBoxByBox_data();
    void overlappingSavesMergeBoxByBox();

private:
    void startRound(TestHospital& hospital, QRandomGenerator& random);
    QVariant storedValue(TestHospital& hospital, int field);
    bool rowExists(TestHospital& hospital, RecordSection section);
    void runPhase(QList<Attempt*>& attempts, std::vector<std::unique_ptr<SaveThread>>& threads,
                  QRandomGenerator& random);

    quint32 m_seed = 0;
    ward::test::AdmissionFixture m_admission;
};

void TestConcurrentSaves::initTestCase() {
    m_seed = ward::test::TestSeed();
    qInfo("seed %u (replay with WARD_TEST_SEED=%u)", m_seed, m_seed);
    ward::admission::AdmissionWriter::observeSteps(ObserveStep);
}

void TestConcurrentSaves::cleanupTestCase() { ward::admission::AdmissionWriter::observeSteps({}); }

void TestConcurrentSaves::overlappingSavesMergeBoxByBox_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("workstations");
    QTest::addColumn<int>("rounds");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: two workstations", name) << backend << 2 << 150;
        QTest::addRow("%s: three workstations", name) << backend << 3 << 150;
    }
}

// The admission's rows as a round starts: each of the three there or not, with values of the
// same kinds the nurses type (NULL among them), line breaks and apostrophes included.
void TestConcurrentSaves::startRound(TestHospital& hospital, QRandomGenerator& random) {
    const QVariantHash id{{QStringLiteral(":i"), m_admission.idNumber}};
    hospital.exec(QStringLiteral("DELETE FROM Station.tbNurseVitalSigns WHERE IDNum = :i"), id);
    hospital.exec(QStringLiteral("DELETE FROM Station.tbNurseProfile WHERE IDNum = :i"), id);
    hospital.exec(QStringLiteral("DELETE FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"), id);
    const auto value = [&](int field) {
        return random.bounded(6) == 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(RandomValue(field, random));
    };
    if (random.bounded(2)) {
        hospital.exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, Temperature, PulseRate, RespRate, "
                                     "O2Sat, Ninitial, Marker) VALUES (:i, :bp, :t, :p, :r, '98', 'N0007', 0)"),
                      {{QStringLiteral(":i"), m_admission.idNumber}, {QStringLiteral(":bp"), value(0)},
                       {QStringLiteral(":t"), value(1)}, {QStringLiteral(":p"), value(2)}, {QStringLiteral(":r"), value(3)}});
    }
    if (random.bounded(4)) {
        hospital.exec(QStringLiteral("INSERT INTO Station.tbNurseProfile (IDNum, HospNum, PESkin, PEHeadNeck, Others, "
                                     "CourseWard, ChangeBy) VALUES (:i, :h, :skin, :head, :others, :course, 'N0007')"),
                      {{QStringLiteral(":i"), m_admission.idNumber}, {QStringLiteral(":h"), m_admission.hospitalNumber},
                       {QStringLiteral(":skin"), value(6)}, {QStringLiteral(":head"), value(7)},
                       {QStringLiteral(":others"), value(15)}, {QStringLiteral(":course"), value(16)}});
    }
    if (random.bounded(4)) {
        hospital.exec(QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum, CourseWard, ChiefComplaint, "
                                     "AdmDiagnosis, UserID) VALUES (:i, :course, :cc, :dx, 'N0007')"),
                      {{QStringLiteral(":i"), m_admission.idNumber}, {QStringLiteral(":course"), value(18)},
                       {QStringLiteral(":cc"), value(19)}, {QStringLiteral(":dx"), value(20)}});
    }
}

QVariant TestConcurrentSaves::storedValue(TestHospital& hospital, int field) {
    const auto& f = RecordFields()[field];
    ward::Statement read(hospital.connection(),
                         ward::admission::SectionSelect(hospital.connection(), f.section));
    read.bind(QStringLiteral(":id"), m_admission.idNumber).exec();
    return read.next() ? read.record().value(f.column) : QVariant();
}

bool TestConcurrentSaves::rowExists(TestHospital& hospital, RecordSection section) {
    return ward::admission::ReadStoredRow(hospital.connection(), section, m_admission.idNumber).exists();
}

// Starts the attempts together, each on its workstation's thread, one holding its transaction at
// a random step, and waits for all of them.
void TestConcurrentSaves::runPhase(QList<Attempt*>& attempts, std::vector<std::unique_ptr<SaveThread>>& threads,
                                   QRandomGenerator& random) {
    Overlap overlap;
    overlap.attempts = static_cast<int>(attempts.size());
    overlap.holdAt = kSteps[random.bounded(static_cast<int>(std::size(kSteps)))];
    overlap.sequence = g_overlap ? g_overlap->sequence.load() : 0;
    Overlap* previous = g_overlap;
    g_overlap = &overlap;
    std::atomic<bool> go{false};
    for (Attempt* attempt : attempts)
        threads[attempt->workstation]->start(*attempt, go);
    go = true;
    for (Attempt* attempt : attempts)
        threads[attempt->workstation]->wait();
    g_overlap = previous;
    if (previous)
        previous->sequence = overlap.sequence.load();
}

void TestConcurrentSaves::overlappingSavesMergeBoxByBox() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(int, workstations);
    QFETCH(int, rounds);
    TestHospital hospital(backend);
    ward::test::TestSession session(hospital);
    ward::test::ScriptedMessageBoxes boxes;
    ward::test::AddAdmission(hospital, m_admission);
    std::vector<std::unique_ptr<SaveThread>> threads;
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < workstations; ++i) {
        threads.push_back(std::make_unique<SaveThread>(hospital));
        windows.push_back(std::make_unique<Window>());
    }
    Overlap sequence; // numbers the steps across the phases of a round
    g_overlap = &sequence;
    const auto cleanup = qScopeGuard([] { g_overlap = nullptr; });

    int questions = 0, disjointRounds = 0, phases = 0;
    for (int round = 0; round < rounds; ++round) {
        const quint32 roundSeed = m_seed + static_cast<quint32>(round) * 7919u + static_cast<quint32>(workstations);
        QRandomGenerator random(roundSeed);
        const QString where = QStringLiteral("seed %1, round %2 (round seed %3)").arg(m_seed).arg(round).arg(roundSeed);
        startRound(hospital, random);
        const std::array rowsAtStart{rowExists(hospital, RecordSection::VitalSigns),
                                     rowExists(hospital, RecordSection::NurseProfile),
                                     rowExists(hospital, RecordSection::PatientHistory)};
        const bool readingAtStart = rowsAtStart[0];

        // Every workstation loads the same state, then edits a few random boxes.
        for (auto& window : windows) {
            window->load(m_admission.idNumber);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(where));
        }
        std::array<QString, kRecordFieldCount> start; // the oracle's stored values, as ComparableText
        for (int f = 0; f < kRecordFieldCount; ++f)
            start[f] = windows[0]->loaded.field(f).base;
        std::vector<QSet<int>> edited(workstations);
        std::deque<Attempt> attemptStore; // keeps every attempt where it is
        QList<Attempt*> pending;
        for (int w = 0; w < workstations; ++w) {
            const int edits = 1 + random.bounded(3);
            for (int e = 0; e < edits; ++e) {
                const int field = kEditable[random.bounded(static_cast<int>(std::size(kEditable)))];
                ward::admission::ShowFieldText(windows[w]->ui, field, RandomValue(field, random));
                edited[w] << field;
            }
            attemptStore.emplace_back();
            attemptStore.back().workstation = w;
            attemptStore.back().request =
                ward::admission::RequestFromWindow(windows[w]->ui, windows[w]->loaded, QStringLiteral("N30%1").arg(w));
            pending << &attemptStore.back();
        }
        bool disjoint = true;
        for (int a = 0; a < workstations; ++a)
            for (int b = a + 1; b < workstations; ++b)
                disjoint = disjoint && !edited[a].intersects(edited[b]);
        disjointRounds += disjoint;

        // Saves together; a save asked about boxes answers at random and tries again with the
        // others so asked, until every save is done or gone back to editing.
        for (int phase = 0; !pending.isEmpty(); ++phase) {
            QVERIFY2(phase < 10, qPrintable(where));
            runPhase(pending, threads, random);
            ++phases;
            QList<Attempt*> again;
            for (Attempt* attempt : pending) {
                QVERIFY2(attempt->error.isEmpty(), qPrintable(where + QStringLiteral(": ") + attempt->error));
                if (attempt->committedAt >= 0)
                    continue;
                ++questions;
                const MsgAnswer answer = std::array{MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel}[random.bounded(3)];
                boxes.clear();
                boxes.answerNext(answer);
                Window& window = *windows[attempt->workstation];
                if (ResolveConflict(attempt->conflict, window.ui, window.loaded) ==
                    ward::admission::ConflictChoice::BackToEditing)
                    continue;
                QCOMPARE(boxes.boxes().size(), 1);
                attemptStore.emplace_back();
                attemptStore.back().workstation = attempt->workstation;
                attemptStore.back().request =
                    ward::admission::RequestFromWindow(window.ui, window.loaded, attempt->request.employeeCode);
                again << &attemptStore.back();
            }
            pending = again;
        }

        // The oracle: replay the attempts in the order they read and committed.
        QList<const Attempt*> byCommit;
        for (const Attempt& attempt : attemptStore)
            if (attempt.committedAt >= 0)
                byCommit << &attempt;
        std::sort(byCommit.begin(), byCommit.end(),
                  [](const Attempt* a, const Attempt* b) { return a->committedAt < b->committedAt; });
        const auto storedBefore = [&](int field, int moment) {
            QString value = start[field];
            for (const Attempt* attempt : byCommit)
                if (attempt->committedAt < moment && attempt->request.fields[field].changed &&
                    !attempt->asked.contains(field))
                    value = ComparableText(attempt->request.fields[field].mine);
            return value;
        };
        bool anyVitalChanged = readingAtStart;
        for (const Attempt& attempt : attemptStore) {
            QSet<int> expected;
            for (int f = 0; f < kRecordFieldCount; ++f) {
                const SaveRequest::Entry& entry = attempt.request.fields[f];
                const QString theirs = storedBefore(f, attempt.lockedAt);
                if (entry.changed && theirs != entry.base && theirs != ComparableText(entry.mine))
                    expected << f;
                if (attempt.committedAt >= 0 && entry.changed && f < 5)
                    anyVitalChanged = true;
            }
            const QSet<int> asked(attempt.asked.cbegin(), attempt.asked.cend());
            const auto captions = [](const QSet<int>& fields) {
                QStringList names;
                for (int field : fields)
                    names << RecordFields()[field].caption;
                names.sort();
                return names.join(QStringLiteral(", "));
            };
            QVERIFY2(asked == expected, qPrintable(QStringLiteral("%1: workstation %2 was asked about [%3], expected [%4]")
                                                       .arg(where)
                                                       .arg(attempt.workstation)
                                                       .arg(captions(asked), captions(expected))));
        }
        if (disjoint)
            for (const Attempt& attempt : attemptStore)
                QVERIFY2(attempt.asked.isEmpty(), qPrintable(where + QStringLiteral(": asked though the edits do not overlap")));
        // Every box holds the last saver's value, or its starting value when nobody saved it.
        for (int f = 0; f < kRecordFieldCount; ++f) {
            const RecordSection section = RecordFields()[f].section;
            if (section != RecordSection::VitalSigns)
                QVERIFY2(rowExists(hospital, section) == (rowsAtStart[static_cast<size_t>(section)] || !byCommit.isEmpty()),
                         qPrintable(where));
            if (!rowExists(hospital, section))
                continue;
            const QString stored = ComparableText(storedValue(hospital, f));
            const QString expected = storedBefore(f, INT_MAX);
            QVERIFY2(stored == expected, qPrintable(QStringLiteral("%1: %2 holds \"%3\", expected \"%4\"")
                                                       .arg(where, RecordFields()[f].caption, stored, expected)));
        }
        QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM Station.tbNurseVitalSigns WHERE IDNum = :i"),
                                {{QStringLiteral(":i"), m_admission.idNumber}}),
                 anyVitalChanged ? 1 : 0);
        QVERIFY2(hospital.count(QStringLiteral("SELECT count(*) FROM Station.tbNurseProfile WHERE IDNum = :i"),
                                {{QStringLiteral(":i"), m_admission.idNumber}}) <= 1,
                 qPrintable(where));
        QVERIFY2(hospital.count(QStringLiteral("SELECT count(*) FROM Patient_Data.tbPatientHistory WHERE IDNum = :i"),
                                {{QStringLiteral(":i"), m_admission.idNumber}}) <= 1,
                 qPrintable(where));
        if (backend == Backend::SQLite && round % 10 == 9) {
            ward::Statement files(hospital.connection(), QStringLiteral("PRAGMA database_list"));
            files.exec();
            while (files.next())
                QVERIFY2(hospital.scalar(QStringLiteral("PRAGMA \"%1\".integrity_check").arg(files.text(1))) == u"ok",
                         qPrintable(where + QStringLiteral(": ") + files.text(1)));
        }
    }
    qInfo("%d rounds, %d with edits that do not overlap, %d questions, %d sets of saves started together", rounds,
          disjointRounds, questions, phases);
    QVERIFY(questions > 0);
    QVERIFY(disjointRounds > 0);
}

QTEST_MAIN(TestConcurrentSaves)
#include "tst_concurrentsaves.moc"
