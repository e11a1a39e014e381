/*
 * Tests the IT error log: how ErrorLog::MaskValues rewrites error text, where the file lives with
 * what permissions and how it rotates, and that real sign-in and save failures are logged without
 * passwords or patient text. initTestCase points HOME and XDG_STATE_HOME into a temporary
 * directory, so every ErrorLog::path() call resolves there. init deletes the log and its ".1" copy
 * before each test, so logText() sees only that test's lines. Each logged line, as the tests read
 * it, is a timestamp, an employee code or "-", and the masked text, separated by tabs and ended by
 * a newline.
 */
#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "hospital/database/accounts.h"
#include "hospital/frmsignin.h"
#include "hospital/usersession.h"
#include "startup/errorlog.h"
#include "testsession.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ward;
using namespace ward::test;

// The log for IT: what it keeps of an error text, where and how the file is written, and the two
// failures a ward reports most, a refused sign-in and a failed save, written without the password
// or the patient's text.
class tst_ErrorLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void maskValues_data();
    void maskValues();
    void fileIsPrivateAndRotated();
    void databasePasswordIsNeverWritten();
    void refusedSignInNamesTheEmployeeButNoPassword();
    void failedSaveIsLoggedWithoutThePatientsText_data() { AddBackendRows(); }
    void failedSaveIsLoggedWithoutThePatientsText();

private:
    QString logText() const;
    QTemporaryDir m_home;
};

void tst_ErrorLog::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    // The path checked in fileIsPrivateAndRotated, state/admission-record/errors.log under the
    // temporary home, follows from this variable.
    qputenv("XDG_STATE_HOME", m_home.filePath(u"state"_qs).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ErrorLog::init() {
    // Both files go, so the size compared after rotation and the line counts start from nothing; a
    // missing file is simply not removed.
    QFile::remove(ErrorLog::path());
    QFile::remove(ErrorLog::path() + u".1"_qs);
}

namespace {
// Read and write for the owner, nothing for anybody else.
bool ownerOnly(QFileDevice::Permissions permissions, QFileDevice::Permissions owner) {
    // True only when no group or other bit is set and the owner bits equal `owner` exactly; a 0600
    // file passes for ReadOwner|WriteOwner, while a 0700 file fails it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions ownerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    return !(permissions & others) && (permissions & ownerBits) == owner;
}
} // namespace

QString tst_ErrorLog::logText() const {
    QFile file(ErrorLog::path());
    // An absent log reads as an empty string, which splits to zero lines.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void tst_ErrorLog::maskValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("program's own text") << u"Connection Failed"_qs << u"Connection Failed"_qs;
    // The blank line between the two lines vanishes and the rest join with a single " | ", and the
    // quoted error number is kept.
    QTest::newRow("error number kept, lines joined")
        << u"Run-time error '-2147217864':\n\nThe row was changed by another user since it was read."_qs
        << u"Run-time error '-2147217864': | The row was changed by another user since it was read."_qs;
    // A double-quoted value the user typed becomes '…'.
    QTest::newRow("typed admission number")
        << u"LoadData There is no admission with the number \"Dela Cruz\"."_qs
        << u"LoadData There is no admission with the number '…'."_qs;
    // The digit runs become "#", while the count in "3 tries" further down is kept.
    QTest::newRow("hospital numbers") << u"Warning: Hospital Number is not the same.0012345 0067890"_qs
                                      << u"Warning: Hospital Number is not the same.# #"_qs;
    // The whole DETAIL line, which quotes the failing row, is dropped; the remaining lines join
    // with " | " and the quoted relation and constraint names are masked.
    QTest::newRow("server detail quotes the row")
        << u"ERROR:  new row for relation \"tbpatienthistory\" violates check constraint \"x\"\n"
           "DETAIL:  Failing row contains (A1001, chest pain, Pneumonia).\n(QPSQL: Unable to create query)"_qs
        << u"ERROR:  new row for relation '…' violates check constraint '…' | (QPSQL: Unable to create query)"_qs;
    QTest::newRow("value in single quotes")
        << u"invalid input syntax for type integer: 'ninety'"_qs << u"invalid input syntax for type integer: '…'"_qs;
    QTest::newRow("typographic quotes") << u"Picture “Juan front.bmp” cannot be read"_qs
                                        << u"Picture '…' cannot be read"_qs;
    // Apostrophes inside words are not read as quotes, so nothing here is masked.
    QTest::newRow("apostrophes in words stay") << u"The patient's picture can't be read (3 tries)"_qs
                                               << u"The patient's picture can't be read (3 tries)"_qs;
}

void tst_ErrorLog::maskValues() {
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(ErrorLog::MaskValues(text), logged);
}

void tst_ErrorLog::fileIsPrivateAndRotated() {
    ErrorLog::write(u"Connection Failed"_qs, u"N2001"_qs);
    const QFileInfo file(ErrorLog::path());
    // Kept for the check after rotation: the ".1" file must hold this first line plus the padding.
    const qint64 firstLineSize = file.size();
    QCOMPARE(file.absoluteFilePath(), m_home.filePath(u"state/admission-record/errors.log"_qs));
    QVERIFY(ownerOnly(file.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(ownerOnly(QFileInfo(file.absolutePath()).permissions(),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // chopped(1) removes the trailing newline, so the split yields exactly timestamp, code and
    // text.
    const QStringList fields = logText().chopped(1).split(u'\t');
    QCOMPARE(fields.size(), 3);
    // The timestamp must parse as ISO and lie within a minute of now.
    QVERIFY2(QDateTime::fromString(fields.at(0), Qt::ISODate).secsTo(QDateTime::currentDateTime()) < 60,
             qPrintable(fields.at(0)));
    QCOMPARE(fields.at(1), u"N2001"_qs);
    QCOMPARE(fields.at(2), u"Connection Failed"_qs);

    {
        QFile full(ErrorLog::path());
        QVERIFY(full.open(QIODevice::Append));
        // Padding by kRotateAtBytes brings the file past the threshold, so the next write must
        // rotate first.
        full.write(QByteArray(ErrorLog::kRotateAtBytes, 'x'));
    }
    ErrorLog::write(u"Program is already Loaded!"_qs);
    QCOMPARE(QFileInfo(ErrorLog::path() + u".1"_qs).size(), firstLineSize + ErrorLog::kRotateAtBytes);
    // The fresh file holds only the new line, with "-" because no employee code was passed.
    QVERIFY2(logText().endsWith(u"\t-\tProgram is already Loaded!\n"_qs), qPrintable(logText()));
    QCOMPARE(logText().count(u'\n'), 1);
}

void tst_ErrorLog::databasePasswordIsNeverWritten() {
    // The code and password are registered as signed in; the write below carries the code and
    // masks the password value to '…'. They are cleared again so later tests run with nobody
    // signed in.
    ErrorLog::setSignedIn(u"N2001"_qs, u"ward pw 2048"_qs);
    ErrorLog::write(u"connection to server lost; options: password=ward pw 2048 sslmode=prefer"_qs);
    ErrorLog::setSignedIn(QString(), QString());
    QVERIFY2(logText().contains(u"\tN2001\tconnection to server lost; options: password='…' sslmode=prefer"_qs),
             qPrintable(logText()));
}

// A code the hospital knows is named; a code nobody carries may be a password typed into the
// wrong box and is not written. No password appears.
void tst_ErrorLog::refusedSignInNamesTheEmployeeButNoPassword() {
    TestHospital hospital(Backend::SQLite);
    const QString password = u"correct horse 7"_qs;
    hospital::Accounts(hospital.connection()).add(u"N2001"_qs, u"Maria Santos"_qs, u"NS"_qs, password);
    // The first attempt uses a known code with a wrong password. The second uses an unknown code
    // that looks like a password, together with the real password.
    const QList<QPair<QString, QString>> attempts{{u"N2001"_qs, u"wrong horse 8"_qs}, {u"horse9pass"_qs, password}};
    // Inside the sign-in dialog, each attempt is typed and submitted with Return, then Escape
    // closes it and its result is returned.
    ScriptedModals modals([&](QDialog& dialog) {
        auto& window = dynamic_cast<hospital::frmSignIn&>(dialog);
        for (const auto& [code, typed] : attempts) {
            window.txtEmployeeCode->setText(code);
            window.txtPassword->setText(typed);
            QTest::keyClick(window.txtPassword, Qt::Key_Return);
        }
        QTest::keyClick(&window, Qt::Key_Escape);
        return window.result();
    });
    hospital::UserSession session([&hospital] { return hospital.settings(); });

    session.ShowMain();

    // Both attempts are refused, so the session never connects.
    QVERIFY(!session.Connected());
    const QStringList lines = logText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(u"\tN2001\tSign-in refused: wrong password."_qs), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(u"\t-\tSign-in refused: unknown employee code."_qs), qPrintable(lines.at(1)));
    // "horse" occurs in both passwords and "9pass" in the unknown code, so neither may appear
    // anywhere in the log.
    for (const QString& secret : {u"horse"_qs, u"9pass"_qs})
        QVERIFY2(!logText().contains(secret), qPrintable(logText()));
}

// The server's answer to a failing save can quote the whole row (PostgreSQL's "Failing row
// contains"); the nurse sees it, the log keeps the error without it.
void tst_ErrorLog::failedSaveIsLoggedWithoutThePatientsText() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    const AdmissionFixture fixture;
    AddAdmission(hospital, fixture);
    // Any insert into tbPatientHistory fails: on SQLite through a trigger that aborts, on
    // PostgreSQL through a check against "chest pain", so that the server's error quotes the typed
    // row.
    const QString refuse =
        backend == Backend::SQLite
            ? u"CREATE TRIGGER Patient_Data.refuse BEFORE INSERT ON tbPatientHistory "
              "BEGIN SELECT RAISE(ABORT, 'Refused by the hospital''s rule'); END"_qs
            : u"ALTER TABLE Patient_Data.tbPatientHistory ADD CONSTRAINT refuse "
              "CHECK (ChiefComplaint NOT LIKE '%chest pain%')"_qs;
    hospital.connection().execute(refuse);
    admission::frmAdmissionRecord window;
    QVERIFY(ward::test::ShowForSaving(window));
    ward::test::EnterAdmissionNumber(window, fixture.idNumber);
    const QString typed = u"crushing chest pain since 0400, Juan's wife saw it"_qs;
    Control<QPlainTextEdit>(window, u"txtChiefComplaints"_qs)->setPlainText(typed);

    Control<QPushButton>(window, u"cmdOption(0)"_qs)->click();

    // The nurse sees exactly one message box.
    QCOMPARE(boxes.boxes().size(), 1);
    // Only PostgreSQL's answer quotes the row, so only there must the box show the complaint.
    if (backend == Backend::PostgreSQL)
        QVERIFY2(boxes.texts().first().contains(u"chest pain"_qs), qPrintable(boxes.texts().first()));
    const QStringList lines = logText().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // The line's employee field must be N1001.
    QVERIFY2(lines.first().contains(u"\tN1001\t"_qs), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(backend == Backend::SQLite ? u"Refused by the hospital"_qs
                                                               : u"violates check constraint"_qs),
             qPrintable(lines.first()));
    // None of the typed words, the admission number or the hospital number may reach the log line.
    for (const QString& patientText : {u"chest"_qs, u"Juan"_qs, fixture.idNumber, fixture.hospitalNumber})
        QVERIFY2(!lines.first().contains(patientText), qPrintable(lines.first()));
}

QTEST_MAIN(tst_ErrorLog)
#include "tst_errorlog.moc"
