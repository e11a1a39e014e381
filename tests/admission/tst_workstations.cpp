// Two workstations on one admission, each a window and a signed-in nurse on a connection of its
// own, on SQLite and PostgreSQL: a save or a patient-history update that would write over what the
// other one stored since the load asks first, and each answer does what it says.
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "startup/messagebox.h"
#include "startup/modpublic.h"
#include "testsession.h"
#include "testuser.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using ward::MsgAnswer;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

namespace {

// A nurse signed in on a connection of her own.
class UserOnConnection : public ward::test::TestUser {
public:
    UserOnConnection(TestHospital& hospital, const QString& employeeCode, ward::DbConnection& connection)
        : TestUser(hospital, employeeCode), m_connection(connection) {}
    ward::DbConnection& sqlconnection() override { return m_connection; }

private:
    ward::DbConnection& m_connection;
};

// One workstation: its window and its nurse. Every action signs its nurse in first, as the
// process-wide session objects belong to one workstation at a time.
class Workstation {
public:
    Workstation(TestHospital& hospital, const QString& employeeCode, ward::DbConnection& connection)
        : m_user(std::make_shared<UserOnConnection>(hospital, employeeCode, connection)),
          window(std::make_unique<ward::admission::frmAdmissionRecord>()) {
        window->show();
        Control<QCheckBox>(*window, QStringLiteral("chkWithPrint"))->setChecked(false);
    }

    void load(const QString& admissionNumber) {
        signIn();
        QLineEdit* id = Control<QLineEdit>(*window, QStringLiteral("txtID"));
        id->setText(admissionNumber);
        QTest::keyClick(id, Qt::Key_Return);
    }
    void click(const char* button) {
        signIn();
        Control<QPushButton>(*window, QLatin1String(button))->click();
    }
    void save() { click("cmdOption(0)"); }
    void setText(const QString& name, const QString& value) {
        if (auto* line = window->findChild<QLineEdit*>(name))
            line->setText(value);
        else
            Control<QPlainTextEdit>(*window, name)->setPlainText(value);
    }
    QString text(const QString& name) const {
        if (auto* line = window->findChild<QLineEdit*>(name))
            return line->text();
        return Control<QPlainTextEdit>(*window, name)->toPlainText();
    }
    bool loaded() const { return Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly(); }

private:
    void signIn() { ward::modPublic::objCurrentUser = m_user; }

    std::shared_ptr<UserOnConnection> m_user;

public:
    std::unique_ptr<ward::admission::frmAdmissionRecord> window;
};

struct Change {
    QString box;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(MsgAnswer)
Q_DECLARE_METATYPE(Change)

class TestWorkstations : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void saveOverAnotherWorkstationsSave_data();
    void saveOverAnotherWorkstationsSave();
    void loadAfterTheOtherSaveDoesNotAsk_data() { ward::test::AddBackendRows(); }
    void loadAfterTheOtherSaveDoesNotAsk();
    void historyUpdateOverAnotherWorkstationsCourse_data();
    void historyUpdateOverAnotherWorkstationsCourse();
    void storedUnstorableTextIsNoChange_data();
    void storedUnstorableTextIsNoChange();

private:
    void start(Backend backend, bool rowsExist);
    QString stored(const QString& column);

    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<ward::DbConnection> secondConnection;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<Workstation> a;
    std::unique_ptr<Workstation> b;
    ward::test::AdmissionFixture admission;
};

void TestWorkstations::cleanup() {
    a.reset();
    b.reset();
    boxes.reset();
    session.reset();
    secondConnection.reset();
    hospital.reset();
}

void TestWorkstations::start(Backend backend, bool rowsExist) {
    hospital = std::make_unique<TestHospital>(backend);
    secondConnection = hospital->openSecondConnection();
    session = std::make_unique<TestSession>(*hospital);
    boxes = std::make_unique<ScriptedMessageBoxes>();
    ward::test::AddAdmission(*hospital, admission);
    const QVariantHash id{{QStringLiteral(":i"), admission.idNumber}};
    if (rowsExist) {
        hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseProfile (IDNum, HospNum, PESkin, Others, "
                                      "GeneralSurvey, CourseWard, ChangeBy) VALUES (:i, 'H5001', 'dry', 'none', "
                                      "'awake', 'stable', 'N0007')"),
                       id);
        hospital->exec(QStringLiteral("INSERT INTO Patient_Data.tbPatientHistory (IDNum, ChiefComplaint, "
                                      "AdmDiagnosis, AdmImpression, CourseWard, UserID) VALUES (:i, 'Cough', "
                                      "'Pneumonia', 'CAP', 'stable', 'N0007')"),
                       id);
        hospital->exec(QStringLiteral("INSERT INTO Station.tbNurseVitalSigns (IDNum, BP, Temperature, PulseRate, "
                                      "RespRate, O2Sat, Ninitial, Marker) VALUES (:i, '120/80', '37.5', '88', "
                                      "'20', '98', 'N0007', 0)"),
                       id);
    }
    a = std::make_unique<Workstation>(*hospital, QStringLiteral("N2001"), hospital->connection());
    b = std::make_unique<Workstation>(*hospital, QStringLiteral("N2002"), *secondConnection);
}

// Columns named as "table.column" of this admission's row (the initial reading for the vital signs).
QString TestWorkstations::stored(const QString& column) {
    const QString table = column.section(u'.', 0, 1);
    return hospital->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE IDNum = :i").arg(column.section(u'.', 2), table),
                            {{QStringLiteral(":i"), admission.idNumber}});
}

void TestWorkstations::saveOverAnotherWorkstationsSave_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("rowsExist");
    QTest::addColumn<Change>("changeOfA");
    QTest::addColumn<Change>("changeOfB");
    QTest::addColumn<QStringList>("sectionsNamed");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("shownByB");     // B's two boxes right after the answer ("" once B is reset)
    QTest::addColumn<QStringList>("columns");  // the stored columns of the two boxes
    QTest::addColumn<QString>("finallyStored"); // after B's last save
    QTest::addColumn<QString>("readingBy");    // Ninitial of the initial reading at the end

    struct Scenario {
        const char* name;
        bool rowsExist;
        Change a, b;
        QStringList sections, columns;
        // per answer: B's boxes after it, what is stored at the end, who took the reading
        QString keepShown, keepStored, keepReadingBy;
        QString mineStored, mineReadingBy;
        QString backShown, backStored;
    };
    const QString history = QStringLiteral("Patient history");
    const QString profile = QStringLiteral("Nurse profile");
    const QString vitals = QStringLiteral("Initial vital signs");
    const Scenario scenarios[] = {
        {"A the complaint, B the remarks", true,
         {QStringLiteral("txtChiefComplaints"), QStringLiteral("chest pain")},
         {QStringLiteral("txtRemarks"), QStringLiteral("for CXR")}, {history},
         {QStringLiteral("Patient_Data.tbPatientHistory.ChiefComplaint"), QStringLiteral("Station.tbNurseProfile.Others")},
         QStringLiteral("chest pain|for CXR"), QStringLiteral("chest pain|for CXR"), QStringLiteral("N0007"),
         QStringLiteral("Cough|for CXR"), QStringLiteral("N0007"),
         QStringLiteral("Cough|for CXR"), QStringLiteral("chest pain|none")},
        {"both the skin", true, {QStringLiteral("txtSkin"), QStringLiteral("warm")},
         {QStringLiteral("txtSkin"), QStringLiteral("moist")}, {profile},
         {QStringLiteral("Station.tbNurseProfile.PESkin"), QStringLiteral("Station.tbNurseProfile.PESkin")},
         QStringLiteral("warm|warm"), QStringLiteral("warm|warm"), QStringLiteral("N0007"),
         QStringLiteral("moist|moist"), QStringLiteral("N0007"),
         QStringLiteral("moist|moist"), QStringLiteral("warm|warm")},
        {"A the pulse, B the temperature", true, {QStringLiteral("txtPulserate"), QStringLiteral("96")},
         {QStringLiteral("txtTemperature"), QStringLiteral("38.2")}, {vitals},
         {QStringLiteral("Station.tbNurseVitalSigns.PulseRate"), QStringLiteral("Station.tbNurseVitalSigns.Temperature")},
         QStringLiteral("96|37.5"), QStringLiteral("96|37.5"), QStringLiteral("N2001"),
         // B changed only the temperature: the pulse A took stays.
         QStringLiteral("96|38.2"), QStringLiteral("N2002"),
         QStringLiteral("88|38.2"), QStringLiteral("96|37.5")},
        {"both first saves", false, {QStringLiteral("txtSkin"), QStringLiteral("warm")},
         {QStringLiteral("txtGeneralSurvey"), QStringLiteral("ambulatory")}, {profile, history},
         {QStringLiteral("Station.tbNurseProfile.PESkin"), QStringLiteral("Station.tbNurseProfile.GeneralSurvey")},
         QStringLiteral("warm|"), QStringLiteral("warm|"), QStringLiteral("N2001"),
         QStringLiteral("|ambulatory"), QStringLiteral("N2001"),
         QStringLiteral("|ambulatory"), QStringLiteral("warm|")},
    };
    for (auto [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        for (const Scenario& s : scenarios) {
            const auto row = [&](const char* answerName, MsgAnswer answer) -> QTestData& {
                return QTest::addRow("%s: %s: %s", backendName, s.name, answerName)
                       << backend << s.rowsExist << s.a << s.b << s.sections << answer;
            };
            row("keep theirs", MsgAnswer::Yes) << s.keepShown << s.columns << s.keepStored << s.keepReadingBy;
            row("save mine", MsgAnswer::No) << QStringLiteral("|") << s.columns << s.mineStored << s.mineReadingBy;
            row("back to editing", MsgAnswer::Cancel) << s.backShown << s.columns << s.backStored
                                                      << (s.rowsExist ? s.keepReadingBy : QStringLiteral("N2001"));
        }
    }
}

// A and B load the admission; A saves first; then B saves.
void TestWorkstations::saveOverAnotherWorkstationsSave() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, rowsExist);
    QFETCH(Change, changeOfA);
    QFETCH(Change, changeOfB);
    QFETCH(QStringList, sectionsNamed);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, shownByB);
    QFETCH(QStringList, columns);
    QFETCH(QString, finallyStored);
    QFETCH(QString, readingBy);
    start(backend, rowsExist);
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    a->setText(changeOfA.box, changeOfA.text);
    a->save();
    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QVERIFY(!a->loaded());
    const QString storedAfterA = stored(columns[0]) + u'|' + stored(columns[1]);
    b->setText(changeOfB.box, changeOfB.text);

    boxes->answerNext(answer);
    b->save();

    QCOMPARE(boxes->boxes().size(), 1);
    const ward::MessageBoxRequest& question = boxes->boxes().first();
    QCOMPARE(question.buttons, ward::MsgButtons::YesNoCancel);
    QCOMPARE(question.captions, (QStringList{QStringLiteral("&Keep Theirs"), QStringLiteral("&Save Mine"),
                                             QStringLiteral("&Back to Editing")}));
    QCOMPARE(question.defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::Cancel));
    for (const QString& section : {QStringLiteral("Initial vital signs"), QStringLiteral("Nurse profile"),
                                   QStringLiteral("Patient history")})
        QCOMPARE(question.text.contains(section + QStringLiteral(" (")) || question.text.contains(section + u':'),
                 sectionsNamed.contains(section));
    QVERIFY2(question.text.contains(QStringLiteral("saved by N2001 on ")), qPrintable(question.text));
    QCOMPARE(b->text(changeOfA.box) + u'|' + b->text(changeOfB.box), shownByB);

    if (answer == MsgAnswer::Yes) {
        QCOMPARE(stored(columns[0]) + u'|' + stored(columns[1]), storedAfterA); // B wrote nothing
        QVERIFY(b->loaded());
        b->save(); // what is on the screen now goes through without another question
        QCOMPARE(boxes->boxes().size(), 1);
    } else if (answer == MsgAnswer::Cancel) {
        QVERIFY(b->loaded());
        boxes->answerNext(MsgAnswer::Cancel);
        b->save(); // still not saved over A's without asking
        QCOMPARE(boxes->boxes().size(), 2);
        QCOMPARE(b->text(changeOfB.box), changeOfB.text);
    }
    QCOMPARE(b->loaded(), answer == MsgAnswer::Cancel);
    QCOMPARE(stored(columns[0]) + u'|' + stored(columns[1]), finallyStored);
    QCOMPARE(stored(QStringLiteral("Station.tbNurseVitalSigns.Ninitial")), readingBy);
    QCOMPARE(hospital->count(QStringLiteral("SELECT count(*) FROM Station.tbNurseVitalSigns")), 1);
}

// Loaded after A's save, B writes over nothing unseen: no question.
void TestWorkstations::loadAfterTheOtherSaveDoesNotAsk() {
    WARD_FETCH_BACKEND(backend);
    start(backend, true);
    a->load(admission.idNumber);
    a->setText(QStringLiteral("txtChiefComplaints"), QStringLiteral("chest pain"));
    a->save();
    b->load(admission.idNumber);
    b->setText(QStringLiteral("txtRemarks"), QStringLiteral("for CXR"));
    b->save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.ChiefComplaint")), QStringLiteral("chest pain"));
    QCOMPARE(stored(QStringLiteral("Station.tbNurseProfile.Others")), QStringLiteral("for CXR"));
}

void TestWorkstations::historyUpdateOverAnotherWorkstationsCourse_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("storedCourse");
    QTest::addColumn<QString>("historyShownByB");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: keep theirs", name) << backend << MsgAnswer::Yes << "improving" << "improving";
        QTest::addRow("%s: save mine", name) << backend << MsgAnswer::No << "for discharge" << "for discharge";
        QTest::addRow("%s: back to editing", name) << backend << MsgAnswer::Cancel << "improving" << "stable";
    }
}

// A stores a new course in the patient history; B, loaded before, then copies her own saved course
// there.
void TestWorkstations::historyUpdateOverAnotherWorkstationsCourse() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, storedCourse);
    QFETCH(QString, historyShownByB);
    start(backend, true);
    hospital->exec(QStringLiteral("UPDATE Station.tbNurseProfile SET CourseWard = 'for discharge'"));
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    a->setText(QStringLiteral("txtCourseNurse"), QStringLiteral("improving"));
    boxes->answerNext(MsgAnswer::Save); // the typed course is saved first, in the patient history too
    a->click("cmdUpdatePatientHistory");
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")), QStringLiteral("improving"));
    boxes->clear();

    boxes->answerNext(MsgAnswer::Yes); // "History data will be overwritten, are you sure?"
    boxes->answerNext(answer);
    b->click("cmdUpdatePatientHistory");

    QCOMPARE(boxes->boxes().size(), 2);
    QVERIFY2(boxes->texts().last().contains(QStringLiteral("Patient history")), qPrintable(boxes->texts().last()));
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")), storedCourse);
    QCOMPARE(b->text(QStringLiteral("txtCourseHistory")), historyShownByB);
    if (answer != MsgAnswer::No) // a reload after the update shows the stored course
        QCOMPARE(b->text(QStringLiteral("txtCourseNurse")), QStringLiteral("for discharge"));
}

void TestWorkstations::storedUnstorableTextIsNoChange_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("historyUpdate");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: save", name) << backend << false;
        QTest::addRow("%s: patient-history update", name) << backend << true;
    }
}

// Rows written before characters no database gives back unchanged were left out (or by another of
// the hospital's programs) still hold them. B writes what it loaded, which drops them; A, loaded
// before that, then writes twice. Nobody is asked about a conflict or told of a change by another
// user, and what A typed last is stored.
void TestWorkstations::storedUnstorableTextIsNoChange() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, historyUpdate);
    start(backend, true);
    // (PostgreSQL refuses NUL in text: no program can have stored one there.)
    const QString marks = backend == Backend::SQLite ? QStringLiteral("char(65534, 65535)") : QStringLiteral("U&'\\FFFE\\FFFF'");
    const QVariantHash id{{QStringLiteral(":i"), admission.idNumber}};
    hospital->exec(QStringLiteral("UPDATE Station.tbNurseProfile SET BriefHistory = 'fever' || %1, CourseWard = "
                                  "'stable' || %1 WHERE IDNum = :i").arg(marks), id);
    hospital->exec(QStringLiteral("UPDATE Patient_Data.tbPatientHistory SET ChiefComplaint = 'Cough' || %1, "
                                  "CourseWard = 'stable' || %1 WHERE IDNum = :i").arg(marks), id);
    QVERIFY(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")).size() > 6);
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    const auto write = [&](Workstation& workstation, bool courseTyped) {
        if (!historyUpdate) {
            workstation.save();
            return;
        }
        // A typed course is saved first (which stores it in the patient history too); a saved one
        // is copied after "History data will be overwritten, are you sure?".
        boxes->answerNext(courseTyped ? MsgAnswer::Save : MsgAnswer::Yes);
        workstation.click("cmdUpdatePatientHistory");
    };

    write(*b, false);
    for (const QString& course : {QStringLiteral("day 2: improving"), QStringLiteral("day 3: for discharge")}) {
        if (!a->loaded())
            a->load(admission.idNumber);
        if (!historyUpdate)
            a->setText(QStringLiteral("txtBriefHistory"), u"fever since "_qs + course);
        a->setText(QStringLiteral("txtCourseNurse"), course);
        write(*a, true);
        QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")), course);
        if (!historyUpdate)
            QCOMPARE(stored(QStringLiteral("Station.tbNurseProfile.BriefHistory")), u"fever since "_qs + course);
    }
    const QStringList shown = boxes->texts();
    for (const QString& text : shown)
        QVERIFY2(text == QStringLiteral("History data will be overwritten, are you sure?") ||
                     text.endsWith(QStringLiteral("has changes that are not saved.")),
                 qPrintable(text));
    QCOMPARE(shown.size(), historyUpdate ? 3 : 0);
}

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
