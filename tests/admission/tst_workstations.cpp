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
#include <QLabel>
#include <QRegularExpression>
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
    // Holds only a reference to the connection, so that connection must outlive this user;
    // cleanup() resets the workstations before the second connection and the hospital for that
    // reason.
    UserOnConnection(TestHospital& hospital, const QString& employeeCode, ward::DbConnection& connection)
        : TestUser(hospital, employeeCode), m_connection(connection) {}
    // Code that asks the signed-in user for its connection gets this workstation's connection, so
    // A's and B's reads and writes run on separate connections.
    ward::DbConnection& sqlconnection() override { return m_connection; }

private:
    // Not owned: A's refers to the hospital's own connection and B's to secondConnection.
    ward::DbConnection& m_connection;
};

// One workstation: its window and its nurse. Every action signs its nurse in first, as the
// process-wide session objects belong to one workstation at a time.
class Workstation {
public:
    // Shows the window at once and unchecks chkWithPrint before any save is made.
    Workstation(TestHospital& hospital, const QString& employeeCode, ward::DbConnection& connection)
        : m_user(std::make_shared<UserOnConnection>(hospital, employeeCode, connection)),
          window(std::make_unique<ward::admission::frmAdmissionRecord>()) {
        window->show();
        Control<QCheckBox>(*window, QStringLiteral("chkWithPrint"))->setChecked(false);
    }

    // Signs this nurse in before typing, then types the admission number and presses Return;
    // loaded() reports whether that load took.
    void load(const QString& admissionNumber) {
        signIn();
        QLineEdit* id = Control<QLineEdit>(*window, QStringLiteral("txtID"));
        id->setText(admissionNumber);
        QTest::keyClick(id, Qt::Key_Return);
    }
    // Every click signs in first because ward::modPublic::objCurrentUser is shared by the whole
    // process; without it a save would run as whichever workstation acted last.
    void click(const char* button) {
        signIn();
        Control<QPushButton>(*window, QLatin1String(button))->click();
    }
    void save() { click("cmdOption(0)"); }
    // Looks for a QLineEdit of that name first and falls back to a QPlainTextEdit, so callers name
    // boxes without knowing their kind.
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
    // A loaded admission locks the number box; a completed save makes it editable again, so false
    // after save() means the save went through.
    bool loaded() const { return Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly(); }

private:
    // Hands the shared user object to the process-wide slot; the shared pointer lets both hold it.
    void signIn() { ward::modPublic::objCurrentUser = m_user; }

    std::shared_ptr<UserOnConnection> m_user;

public:
    // Public so a test can read other controls of B's window, such as lblSaveConfirmation.
    std::unique_ptr<ward::admission::frmAdmissionRecord> window;
};

// One edit by one workstation: the box's object name and the text put into it.
struct Change {
    QString box;
    QString text;
};

} // namespace

// Both types are registered so they can be QTest data columns.
Q_DECLARE_METATYPE(MsgAnswer)
Q_DECLARE_METATYPE(Change)

class TestWorkstations : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row, so each row starts from a new hospital built by start().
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

// Workstations go first because their users refer to the connections; the hospital goes last
// because the second connection is opened from it.
void TestWorkstations::cleanup() {
    a.reset();
    b.reset();
    boxes.reset();
    session.reset();
    secondConnection.reset();
    hospital.reset();
}

// Builds everything anew for one data row; a and b exist only after this call.
void TestWorkstations::start(Backend backend, bool rowsExist) {
    hospital = std::make_unique<TestHospital>(backend);
    secondConnection = hospital->openSecondConnection();
    session = std::make_unique<TestSession>(*hospital);
    boxes = std::make_unique<ScriptedMessageBoxes>();
    ward::test::AddAdmission(*hospital, admission);
    const QVariantHash id{{QStringLiteral(":i"), admission.idNumber}};
    // Rows stored by N0007 before either window loads give both windows the same loaded values to
    // compare against; the vital-sign row with Marker 0 is the one whose Ninitial the tests read.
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
    // A works on the hospital's main connection and B on the second one, as two separate
    // workstations would.
    a = std::make_unique<Workstation>(*hospital, QStringLiteral("N2001"), hospital->connection());
    b = std::make_unique<Workstation>(*hospital, QStringLiteral("N2002"), *secondConnection);
}

// Columns named as "table.column" of this admission's row (the initial reading for the vital signs).
QString TestWorkstations::stored(const QString& column) {
    // For "Station.tbNurseVitalSigns.PulseRate", sections 0 to 1 give "Station.tbNurseVitalSigns"
    // and section 2 gives "PulseRate".
    const QString table = column.section(u'.', 0, 1);
    return hospital->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE IDNum = :i").arg(column.section(u'.', 2), table),
                            {{QStringLiteral(":i"), admission.idNumber}});
}

// Each row gives A's edit, B's edit, B's answer, and what must be stored and shown after A saves
// first and B saves second.
void TestWorkstations::saveOverAnotherWorkstationsSave_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("rowsExist");
    QTest::addColumn<Change>("changeOfA");
    QTest::addColumn<Change>("changeOfB");
    QTest::addColumn<MsgAnswer>("answer");    // to B's question, when there is one
    QTest::addColumn<QString>("asked");       // the box B is asked about; "" for no question
    QTest::addColumn<QStringList>("columns"); // the stored columns of the two boxes
    QTest::addColumn<QString>("finallyStored");
    QTest::addColumn<QString>("readingBy");   // Ninitial of the initial reading at the end; "-" for none
    QTest::addColumn<QString>("keptLine");    // B's line about A's boxes after its save; "" for none

    const QString complaint = QStringLiteral("Patient_Data.tbPatientHistory.ChiefComplaint");
    const QString remarks = QStringLiteral("Station.tbNurseProfile.Others");
    const QString skin = QStringLiteral("Station.tbNurseProfile.PESkin");
    const QString survey = QStringLiteral("Station.tbNurseProfile.GeneralSurvey");
    const QString pulse = QStringLiteral("Station.tbNurseVitalSigns.PulseRate");
    const QString temperature = QStringLiteral("Station.tbNurseVitalSigns.Temperature");
    const Change chestPain{QStringLiteral("txtChiefComplaints"), QStringLiteral("chest pain")};
    const Change forCxr{QStringLiteral("txtRemarks"), QStringLiteral("for CXR")};
    // Every case is added once per backend with the same expectations.
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        // row() has already streamed the backend, so each row's values follow in column order from
        // rowsExist onward.
        const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s: %s", name, what) << backend; };
        // Boxes only one of them changed are merged without a question.
        row("other sections") << true << chestPain << forCxr << MsgAnswer::Cancel << "" << QStringList{complaint, remarks}
                              << "chest pain|for CXR" << "N0007" << "Chief Complaint(s) updated from N2001 at ";
        row("one section, other boxes") << true << Change{QStringLiteral("txtSkin"), QStringLiteral("warm")} << forCxr
                                        << MsgAnswer::Cancel << "" << QStringList{skin, remarks} << "warm|for CXR"
                                        << "N0007" << "Skin updated from N2001 at ";
        // When B's save stores a vital sign, the single initial reading ends up with N2002 as
        // Ninitial; the table count stays 1, so the reading row is updated rather than added.
        row("one reading, other vital signs") << true << Change{QStringLiteral("txtPulserate"), QStringLiteral("96")}
                                              << Change{QStringLiteral("txtTemperature"), QStringLiteral("38.2")}
                                              << MsgAnswer::Cancel << "" << QStringList{pulse, temperature} << "96|38.2"
                                              << "N2002" << "Pulse rate updated from N2001 at ";
        // With no stored rows, both saves are first saves, and since neither touched a vital sign
        // no reading row exists at the end ("-").
        row("both first saves, other boxes") << false << Change{QStringLiteral("txtSkin"), QStringLiteral("warm")}
                                             << Change{QStringLiteral("txtGeneralSurvey"), QStringLiteral("ambulatory")}
                                             << MsgAnswer::Cancel << "" << QStringList{skin, survey} << "warm|ambulatory"
                                             << "-" << "Skin updated from N2001 at ";
        // Both typed the same text, so there is no question and no line about A's box in B's
        // confirmation.
        row("one box, the same text") << true << forCxr << forCxr << MsgAnswer::Cancel << "" << QStringList{remarks, remarks}
                                      << "for CXR|for CXR" << "N0007" << "";
        // Only a box both changed to different texts is asked about, and the answer decides only it.
        const Change warm{QStringLiteral("txtSkin"), QStringLiteral("warm")};
        // The line break makes this row check how B's text appears in the question and how it is
        // stored.
        const Change moist{QStringLiteral("txtSkin"), QStringLiteral("moist\nclammy")};
        row("one box: keep theirs") << true << warm << moist << MsgAnswer::Yes << "Skin" << QStringList{skin, remarks}
                                    << "warm|none" << "N0007" << "";
        // Save Mine stores the plain-text box's line break as CR+LF; Remarks stays "none" because
        // neither workstation changed it.
        row("one box: save mine") << true << warm << moist << MsgAnswer::No << "Skin" << QStringList{skin, remarks}
                                  << "moist\r\nclammy|none" << "N0007" << "";
        // Back to Editing stores nothing of B, so A's "warm" remains.
        row("one box: back to editing") << true << warm << moist << MsgAnswer::Cancel << "Skin" << QStringList{skin, remarks}
                                        << "warm|none" << "N0007" << "";
        const Change fever{QStringLiteral("txtTemperature"), QStringLiteral("38.2")};
        const Change chill{QStringLiteral("txtTemperature"), QStringLiteral("35.9")};
        // Ninitial names whoever's temperature was stored last: N2002 after Save Mine, N2001 after
        // Keep Theirs.
        row("one vital sign: save mine") << true << fever << chill << MsgAnswer::No << "Temperature"
                                         << QStringList{temperature, pulse} << "35.9|88" << "N2002" << "";
        row("one vital sign: keep theirs") << true << fever << chill << MsgAnswer::Yes << "Temperature"
                                           << QStringList{temperature, pulse} << "38.2|88" << "N2001" << "";
    }
}

// A and B load the admission; A saves first; then B saves.
void TestWorkstations::saveOverAnotherWorkstationsSave() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, rowsExist);
    QFETCH(Change, changeOfA);
    QFETCH(Change, changeOfB);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, asked);
    QFETCH(QStringList, columns);
    QFETCH(QString, finallyStored);
    QFETCH(QString, readingBy);
    QFETCH(QString, keptLine);
    start(backend, rowsExist);
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    a->setText(changeOfA.box, changeOfA.text);
    // A's save has nothing to conflict with: no box may appear, and the window must unload.
    a->save();
    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QVERIFY(!a->loaded());
    b->setText(changeOfB.box, changeOfB.text);

    // Queues the answer for the next message box; rows that expect no question queue Cancel, which
    // then goes unused.
    boxes->answerNext(answer);
    b->save();

    // At most one question, whatever else B's save merged.
    QCOMPARE(boxes->boxes().size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty()) {
        const ward::MessageBoxRequest& question = boxes->boxes().first();
        QCOMPARE(question.buttons, ward::MsgButtons::YesNoCancel);
        QCOMPARE(question.captions, (QStringList{QStringLiteral("&Keep Theirs"), QStringLiteral("&Save Mine"),
                                                 QStringLiteral("&Back to Editing")}));
        QCOMPARE(question.defaultAnswer, std::optional<MsgAnswer>(MsgAnswer::Cancel));
        // That box only, with both values, who and when.
        const QStringList lines = question.text.split(u'\n');
        // Heading lines are those that start with a non-space and end with ':'; after dropping the
        // first one, exactly one heading must remain, and it must be the box that was asked about.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^\\S.*:$"))).mid(1), QStringList{asked + u':'});
        // B's line breaks appear as " / " in the question, so "moist\nclammy" is shown as "moist /
        // clammy".
        const QString theirs = changeOfA.text, mine = QString(changeOfB.text).replace(u'\n', QStringLiteral(" / "));
        QVERIFY2(question.text.contains(QStringLiteral("yours: \"%1\"").arg(mine)), qPrintable(question.text));
        // A's value is shown with A's employee code and an hh:mm:ss time.
        QVERIFY2(question.text.contains(QRegularExpression(QStringLiteral("N2001 at \\d\\d:\\d\\d:\\d\\d: \"%1\"").arg(theirs))),
                 qPrintable(question.text));
    }
    // Back to Editing leaves B's window loaded with its entries, and nothing of B stored.
    QCOMPARE(b->loaded(), !asked.isEmpty() && answer == MsgAnswer::Cancel);
    if (b->loaded())
        QCOMPARE(b->text(changeOfB.box), changeOfB.text);
    // Joins the two stored columns as in finallyStored, for example "warm|none".
    QCOMPARE(stored(columns[0]) + u'|' + stored(columns[1]), finallyStored);
    // Counts over the whole table are exact because each fresh hospital holds only this one
    // admission.
    QCOMPARE(hospital->count(QStringLiteral("SELECT count(*) FROM Station.tbNurseVitalSigns")), readingBy == u"-" ? 0 : 1);
    if (readingBy != u"-")
        QCOMPARE(stored(QStringLiteral("Station.tbNurseVitalSigns.Ninitial")), readingBy);
    QCOMPARE(hospital->count(QStringLiteral("SELECT count(*) FROM Station.tbNurseProfile")), 1);
    QCOMPARE(hospital->count(QStringLiteral("SELECT count(*) FROM Patient_Data.tbPatientHistory")), 1);
    // After a save, B's confirmation label names the boxes it took from A's save, e.g. "Skin
    // updated from N2001 at ".
    const QString confirmation = Control<QLabel>(*b->window, QStringLiteral("lblSaveConfirmation"))->text();
    if (keptLine.isEmpty())
        QVERIFY2(!confirmation.contains(QStringLiteral("updated from")), qPrintable(confirmation));
    else
        QVERIFY2(confirmation.contains(keptLine), qPrintable(confirmation));
}

// Loaded after A's save, B writes over nothing unseen: no question.
void TestWorkstations::loadAfterTheOtherSaveDoesNotAsk() {
    WARD_FETCH_BACKEND(backend);
    start(backend, true);
    a->load(admission.idNumber);
    a->setText(QStringLiteral("txtChiefComplaints"), QStringLiteral("chest pain"));
    a->save();
    // B loads after A's save, so what B loaded already contains "chest pain" and B's save has
    // nothing of A's to write over.
    b->load(admission.idNumber);
    b->setText(QStringLiteral("txtRemarks"), QStringLiteral("for CXR"));
    b->save();

    QVERIFY2(boxes->boxes().isEmpty(), qPrintable(boxes->texts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.ChiefComplaint")), QStringLiteral("chest pain"));
    QCOMPARE(stored(QStringLiteral("Station.tbNurseProfile.Others")), QStringLiteral("for CXR"));
}

// historyShownByB is what B's txtCourseHistory shows after its update.
void TestWorkstations::historyUpdateOverAnotherWorkstationsCourse_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<QString>("storedCourse");
    QTest::addColumn<QString>("historyShownByB");
    for (auto [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: keep theirs", name) << backend << MsgAnswer::Yes << "improving" << "improving";
        QTest::addRow("%s: save mine", name) << backend << MsgAnswer::No << "for discharge" << "for discharge";
        // Back to Editing writes nothing, so B still shows the course it loaded, "stable".
        QTest::addRow("%s: back to editing", name) << backend << MsgAnswer::Cancel << "improving" << "stable";
    }
}

// A stores a new course in the patient history; B, loaded before, then copies her own course there.
void TestWorkstations::historyUpdateOverAnotherWorkstationsCourse() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(MsgAnswer, answer);
    QFETCH(QString, storedCourse);
    QFETCH(QString, historyShownByB);
    start(backend, true);
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    a->setText(QStringLiteral("txtCourseNurse"), QStringLiteral("improving"));
    // A's update stores the course before B does anything, so B's loaded course ("stable") is now
    // outdated.
    a->click("cmdUpdatePatientHistory");
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")), QStringLiteral("improving"));
    b->setText(QStringLiteral("txtCourseNurse"), QStringLiteral("for discharge"));
    boxes->clear();

    // The three answers are consumed in this order by the three boxes the update shows.
    boxes->answerNext(MsgAnswer::Yes); // "History data will be overwritten, are you sure?"
    boxes->answerNext(MsgAnswer::Discard); // the typed course is the only unsaved entry, and the update writes it
    boxes->answerNext(answer);
    b->click("cmdUpdatePatientHistory");

    QCOMPARE(boxes->boxes().size(), 3);
    // The third box is the conflict question, and it names only the patient history's course
    // section.
    QVERIFY2(boxes->texts().last().contains(QStringLiteral("\nCourse in the Ward (Patient History):\n")),
             qPrintable(boxes->texts().last()));
    QCOMPARE(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")), storedCourse);
    QCOMPARE(b->text(QStringLiteral("txtCourseHistory")), historyShownByB);
    if (answer != MsgAnswer::No) // a reload after the update shows the stored course
        QCOMPARE(b->text(QStringLiteral("txtCourseNurse")), QStringLiteral("for discharge"));
}

// Each backend runs once through Save and once through the patient-history update.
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
    // "stable" has 6 characters, so a longer stored value shows the marks were really stored.
    QVERIFY(stored(QStringLiteral("Patient_Data.tbPatientHistory.CourseWard")).size() > 6);
    a->load(admission.idNumber);
    b->load(admission.idNumber);
    // With courseTyped, the update is preceded by the unsaved-changes box as well as the overwrite
    // box; a plain save queues no answers at all.
    const auto write = [&](Workstation& workstation, bool courseTyped) {
        if (!historyUpdate) {
            workstation.save();
            return;
        }
        boxes->answerNext(MsgAnswer::Yes); // "History data will be overwritten, are you sure?"
        if (courseTyped)
            boxes->answerNext(MsgAnswer::Discard); // the typed course is the only unsaved entry, and the update writes it
        workstation.click("cmdUpdatePatientHistory");
    };

    // B writes what it loaded, with nothing typed, which leaves the marks out of the stored
    // values; A's loaded values still have them.
    write(*b, false);
    for (const QString& course : {QStringLiteral("day 2: improving"), QStringLiteral("day 3: for discharge")}) {
        // A save unloads the window, so A loads again before each round when it is no longer
        // loaded.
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
    // Only the two routine boxes may appear: no conflict question and no notice of another user's
    // change.
    for (const QString& text : shown)
        QVERIFY2(text == QStringLiteral("History data will be overwritten, are you sure?") ||
                     text.endsWith(QStringLiteral("has changes that are not saved.")),
                 qPrintable(text));
    // A history update shows B's overwrite box once, plus A's overwrite and unsaved-changes boxes
    // in each of two rounds: 1 + 2 × 2 = 5.
    QCOMPARE(shown.size(), historyUpdate ? 5 : 0);
}

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
