// Drafts of unsaved entries: sealed for one employee and one admission, private on disk, written
// soon after typing, gone once saved or discarded, offered back on the next load, and an
// unreadable one told once and set aside.
#include "../diagram/diagramtestkit.h"
#include "admission/frmadmissionrecord.h"
#include "diagram/drawingsurface.h"
#include "diagram/frmanatomicaldiagram.h"
#include "securitytestkit.h"
#include "security/draft.h"
#include "security/draftkeeper.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

using namespace ward;
using namespace ward::test;
using security::Draft;
using security::DraftEntry;
using security::DraftStore;

namespace {

const QString kTyped = QStringLiteral("Fell from a ladder at home");
// Same admission number that TwoNurses inserts through AdmissionFixture{}, so windows can load it;
// "A1002" elsewhere stands for a different admission.
const QString kAdmission = AdmissionFixture{}.idNumber;

// The first nurse's draft of the skin box of `admission`, written now.
Draft skinDraft(const QString& admission, const QString& loadedStamp = QString()) {
    // Builds a draft in memory only, with nothing written to disk; loadedStamp defaults to empty,
    // and the single entry lets tests compare the entry list after a round trip.
    Draft draft;
    draft.employeeCode = kFirstNurse;
    draft.admission = admission;
    draft.writtenAt = QDateTime::currentDateTimeUtc();
    draft.loadedStamp = loadedStamp;
    draft.entries = {DraftEntry{QStringLiteral("txtSkin"), QStringLiteral("Skin"), kTyped}};
    return draft;
}

// Save clicks cmdOption(0); DiscardAtCloseNext queues a Discard answer for the next message box,
// then clicks cmdOption(2).
enum class Leaving { Save, DiscardAtCloseNext };
// FlippedByte and Truncated alter the draft file's bytes; PasswordChanged leaves the file as
// written but signs in with a new password, so the freshly derived key no longer matches it.
enum class Damage { FlippedByte, Truncated, PasswordChanged };

} // namespace

// Needed so QTest::addColumn and QFETCH accept these enums as column types.
Q_DECLARE_METATYPE(Leaving)
Q_DECLARE_METATYPE(Damage)

class TestDrafts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sealedDraftOpensOnlyForItsEmployeeAndAdmission_data();
    void sealedDraftOpensOnlyForItsEmployeeAndAdmission();
    void draftFilesArePrivateAndHoldNoText();
    void draftFollowsTypingAndGoesWhenSettled_data();
    void draftFollowsTypingAndGoesWhenSettled();
    void nextLoadOffersTheDraft();
    void draftOfAnAdmissionSavedSinceSaysSo();
    void unreadableDraftIsToldOnceAndSetAside_data();
    void unreadableDraftIsToldOnceAndSetAside();
    void oldDraftsGo();
    void diagramDrawingComesBackAsNotStored();

private:
    // Looks a memo up by object name in the open record window, so a window from openWindow must
    // exist.
    QPlainTextEdit* memo(const QString& name) { return Control<QPlainTextEdit>(*window, name); }
    void openWindow();
    void loadAndType(const QString& text = kTyped);
    // A fresh DraftStore is used for each read, so nothing is cached between reads; None, Opened
    // or another Found value tells what the file held.
    DraftStore::Found readDraft(Draft& draft) { return DraftStore().read(kFirstNurse, kAdmission, draft); }
    // True only when the stored draft opens and its txtBriefHistory entry ends with `text`.
    bool draftHolds(const QString& text);

    // Built in init in this order and torn down in cleanup in reverse, because TwoNurses keeps a
    // reference to the hospital and the window uses the signed-in session.
    std::unique_ptr<TestHospital> hospital;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<TwoNurses> nurses;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    std::unique_ptr<admission::frmAdmissionRecord> window;
};

void TestDrafts::init() {
    hospital = std::make_unique<TestHospital>(Backend::SQLite);
    session = std::make_unique<TestSession>(*hospital);
    nurses = std::make_unique<TwoNurses>(*hospital);
    // Signing in fires the PasswordAccepted listener, which derives the first nurse's draft key;
    // without it no draft could be sealed or opened in any test.
    QVERIFY(nurses->signIn(kFirstNurse, kFirstPassword));
    boxes = std::make_unique<ScriptedMessageBoxes>();
}

void TestDrafts::cleanup() {
    // The window goes first so its last queued draft write is posted before waitForPosted drains
    // it; only then are the keys, the state folder and the database released.
    window.reset();
    DraftStore::waitForPosted();
    boxes.reset();
    nurses.reset();
    session.reset();
    hospital.reset();
}

void TestDrafts::openWindow() {
    // Each call replaces any earlier window, which destroys it without saving, much as if the
    // program had ended.
    window = std::make_unique<admission::frmAdmissionRecord>();
    QVERIFY(ShowForSaving(*window));
}

void TestDrafts::loadAndType(const QString& text) {
    EnterAdmissionNumber(*window, kAdmission);
    // A read-only ID box is the sign that the admission actually loaded before typing starts.
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
    // Typing goes through key events, so the window sees it as user editing and schedules a draft
    // write.
    QTest::keyClicks(memo(QStringLiteral("txtBriefHistory")), text);
}

bool TestDrafts::draftHolds(const QString& text) {
    // Drains queued writes first, so a QTRY loop sees the latest draft rather than racing the
    // writer.
    DraftStore::waitForPosted();
    Draft draft;
    if (DraftStore().read(kFirstNurse, kAdmission, draft) != DraftStore::Found::Opened) return false;
    // endsWith rather than equality, so text the memo held before typing does not matter; other
    // entries in the draft are ignored.
    for (const DraftEntry& entry : draft.entries)
        if (entry.name == QStringLiteral("txtBriefHistory") && entry.text.endsWith(text)) return true;
    return false;
}

void TestDrafts::sealedDraftOpensOnlyForItsEmployeeAndAdmission_data() {
    QTest::addColumn<QString>("employee");
    QTest::addColumn<QString>("admission");
    QTest::addColumn<int>("damage"); // byte flipped from the end; 0 none, -1 cut short
    QTest::addColumn<bool>("opens");
    // Each row opens a draft sealed by the first nurse for kAdmission; only the untouched row with
    // the same employee key and admission may open.
    QTest::newRow("as sealed") << kFirstNurse << kAdmission << 0 << true;
    QTest::newRow("another employee's key") << kSecondNurse << kAdmission << 0 << false;
    QTest::newRow("under another admission") << kFirstNurse << QStringLiteral("A1002") << 0 << false;
    // Example: with a 100-byte seal, damage 5 flips the low bit of the byte at index 95.
    QTest::newRow("one byte changed") << kFirstNurse << kAdmission << 5 << false;
    // -1 chops the last 20 bytes.
    QTest::newRow("cut short") << kFirstNurse << kAdmission << -1 << false;
}

void TestDrafts::sealedDraftOpensOnlyForItsEmployeeAndAdmission() {
    QFETCH(QString, employee);
    QFETCH(QString, admission);
    QFETCH(int, damage);
    QFETCH(bool, opens);
    // The second nurse has not signed in during this test, so her key is derived here; otherwise
    // keyOf(kSecondNurse) would have nothing to dereference.
    QVERIFY(security::DraftKeys::derive(DraftStore().folder(), kSecondNurse, kSecondPassword));
    // A non-empty loadedStamp so the comparison below proves it survives sealing.
    const Draft draft = skinDraft(kAdmission, QStringLiteral("N0001"));
    QByteArray sealed = security::SealDraft(draft, *security::DraftKeys::keyOf(kFirstNurse));
    if (damage > 0) sealed[sealed.size() - damage] = static_cast<char>(sealed[sealed.size() - damage] ^ 0x01);
    if (damage < 0) sealed.chop(20);
    // The employee code passed is always the first nurse; only the key and the admission vary by
    // row, so a mismatch in either must make opening fail.
    const auto opened = security::OpenDraft(sealed, kFirstNurse, admission, *security::DraftKeys::keyOf(employee));
    QCOMPARE(opened.has_value(), opens);
    if (opens) {
        QCOMPARE(opened->entries, draft.entries);
        QCOMPARE(opened->loadedStamp, draft.loadedStamp);
    }
}

// Whatever the umask, nobody but the owner may list the folders or read the files.
void TestDrafts::draftFilesArePrivateAndHoldNoText() {
    // With umask 0, any restriction seen below comes from the store itself. The umask is restored
    // before QVERIFY so that a failed write cannot leave it at 0.
    const mode_t previous = umask(0);
    const Draft draft = skinDraft(kAdmission);
    const bool written = DraftStore().write(draft);
    umask(previous);
    QVERIFY(written);
    const QString file = DraftStore().pathOf(kFirstNurse, kAdmission);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The owner execute bit is outside the mask; among the rest, exactly owner read and write may
    // be set.
    QCOMPARE(QFileInfo(file).permissions() & (ownerOnly | others), ownerOnly);
    // Both the draft's own folder and the store's root folder are checked, so other users can
    // neither list nor enter them.
    QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(DraftStore().folder()).permissions() & others, QFileDevice::Permissions());
    QFile sealed(file);
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    const QByteArray bytes = sealed.readAll();
    // Neither the typed text nor the admission number may appear in plain form in the bytes or the
    // file name.
    QVERIFY(!bytes.contains(kTyped.toUtf8()));
    QVERIFY(!bytes.contains(kAdmission.toUtf8()));
    QVERIFY(!QFileInfo(file).fileName().contains(kAdmission));
}

void TestDrafts::draftFollowsTypingAndGoesWhenSettled_data() {
    QTest::addColumn<Leaving>("leaving");
    QTest::newRow("saved") << Leaving::Save;
    QTest::newRow("discarded") << Leaving::DiscardAtCloseNext;
}

// Written within two seconds of the typing, while the window stays as it is; gone once saved or
// discarded.
void TestDrafts::draftFollowsTypingAndGoesWhenSettled() {
    QFETCH(Leaving, leaving);
    openWindow();
    loadAndType();
    // QTRY polls draftHolds until it passes or two seconds run out, which covers the keeper's
    // write delay.
    QTRY_VERIFY_WITH_TIMEOUT(draftHolds(kTyped), 2000);
    QTest::keyClicks(memo(QStringLiteral("txtBriefHistory")), QStringLiteral(" and more"));
    // A second check proves that later typing updates the existing draft rather than leaving the
    // first version in place.
    QTRY_VERIFY_WITH_TIMEOUT(draftHolds(QStringLiteral(" and more")), 2000);

    if (leaving == Leaving::Save) {
        Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->click();
    } else {
        boxes->answerNext(MsgAnswer::Discard);
        Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
    }
    // An empty ID box shows that the window cleared the admission on both paths.
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->text().isEmpty());
    DraftStore::waitForPosted();
    Draft draft;
    QCOMPARE(readDraft(draft), DraftStore::Found::None);
    // Waiting past the keeper's write delay catches a timer still pending from the typing that
    // might write the draft again after it was removed.
    QTest::qWait(security::DraftKeeper::kWriteDelayMs + 200);
    QCOMPARE(readDraft(draft), DraftStore::Found::None);
}

// The window goes without a save (as when the program is killed). The next load asks, naming the
// box; No removes the draft, Yes fills the box as an entry not yet saved.
void TestDrafts::nextLoadOffersTheDraft() {
    openWindow();
    loadAndType();
    QTRY_VERIFY_WITH_TIMEOUT(draftHolds(kTyped), 2000);
    // Destroying the window without saving leaves the draft on disk for the loop below.
    window.reset();

    // Yes comes first: after restoring, the window is destroyed without saving, so the draft must
    // still be there for the No pass to be asked about it.
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        openWindow();
        boxes->clear();
        boxes->answerNext(answer);
        EnterAdmissionNumber(*window, kAdmission);
        QCOMPARE(boxes->texts().size(), 1);
        const QString question = boxes->texts().first();
        QVERIFY2(question.startsWith(QStringLiteral("Restore the entries you had not saved at ")), qPrintable(question));
        QVERIFY(question.contains(QStringLiteral("These boxes would change: Brief History.")));
        // Nobody saved the admission after the draft was written, so the question must not use the
        // "saved since" wording.
        QVERIFY(!question.contains(QStringLiteral("saved since")));
        QCOMPARE(boxes->boxes().first().buttons, MsgButtons::YesNo);
        const bool restored = memo(QStringLiteral("txtBriefHistory"))->toPlainText().endsWith(kTyped);
        QCOMPARE(restored, answer == MsgAnswer::Yes);
        if (answer == MsgAnswer::Yes) {
            // Restored entries are unsaved ones: leaving asks about them.
            boxes->clear();
            // Cancel keeps the window open; the reset below then drops it unsaved, leaving the
            // draft in place.
            boxes->answerNext(MsgAnswer::Cancel);
            Control<QPushButton>(*window, QStringLiteral("cmdOption(2)"))->click();
            QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Admission A1001 has changes that are not saved.")});
            window.reset();
        }
    }
    Draft draft;
    DraftStore::waitForPosted();
    // After No, no draft is left for this nurse and admission.
    QCOMPARE(readDraft(draft), DraftStore::Found::None);
}

void TestDrafts::draftOfAnAdmissionSavedSinceSaysSo() {
    openWindow();
    loadAndType();
    QTRY_VERIFY_WITH_TIMEOUT(draftHolds(kTyped), 2000);
    window.reset();

    // The second nurse saves the admission on her workstation in the meantime.
    QVERIFY(nurses->signIn(kSecondNurse, kSecondPassword));
    openWindow();
    EnterAdmissionNumber(*window, kAdmission);
    QTest::keyClicks(memo(QStringLiteral("txtSkin")), QStringLiteral("Warm, dry"));
    Control<QPushButton>(*window, QStringLiteral("cmdOption(0)"))->click();
    QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->text().isEmpty());
    window.reset();

    // Signing back in derives the first nurse's key again, so her draft opens.
    QVERIFY(nurses->signIn(kFirstNurse, kFirstPassword));
    openWindow();
    boxes->clear();
    boxes->answerNext(MsgAnswer::Yes);
    EnterAdmissionNumber(*window, kAdmission);
    QCOMPARE(boxes->texts().size(), 1);
    // The question names the employee who last edited the admission after the draft was written.
    QVERIFY2(boxes->texts().first().contains(QStringLiteral("saved since (last edit: ") + kSecondNurse),
             qPrintable(boxes->texts().first()));
    QVERIFY(memo(QStringLiteral("txtBriefHistory"))->toPlainText().endsWith(kTyped));
    // Restoring changes only the boxes in the draft; the second nurse's saved Skin text stays.
    QCOMPARE(memo(QStringLiteral("txtSkin"))->toPlainText(), QStringLiteral("Warm, dry"));
}

void TestDrafts::unreadableDraftIsToldOnceAndSetAside_data() {
    QTest::addColumn<Damage>("damage");
    QTest::newRow("damaged") << Damage::FlippedByte;
    QTest::newRow("cut short") << Damage::Truncated;
    QTest::newRow("password changed since") << Damage::PasswordChanged;
}

void TestDrafts::unreadableDraftIsToldOnceAndSetAside() {
    QFETCH(Damage, damage);
    openWindow();
    loadAndType();
    QTRY_VERIFY_WITH_TIMEOUT(draftHolds(kTyped), 2000);
    window.reset();
    // Any pending write must finish before the file is altered, or it could overwrite the damage.
    DraftStore::waitForPosted();
    const QString path = DraftStore().pathOf(kFirstNurse, kAdmission);
    if (damage == Damage::PasswordChanged) {
        hospital::Accounts(hospital->connection()).setPassword(kFirstNurse, QStringLiteral("a brand new secret 3"));
        QVERIFY(nurses->signIn(kFirstNurse, QStringLiteral("a brand new secret 3")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Example: for a 200-byte file the byte at index 100 has bit 0x40 flipped; the Truncated
        // case instead keeps the first 100 bytes.
        if (damage == Damage::FlippedByte) bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        else bytes.chop(bytes.size() / 2);
        // Empties the file and writes the altered bytes back, so it holds only those.
        file.resize(0);
        file.write(bytes);
    }

    // The first load reports the problem in exactly one box; the second finds nothing, because the
    // file was renamed on that first load.
    for (int load = 0; load < 2; ++load) {
        openWindow();
        boxes->clear();
        EnterAdmissionNumber(*window, kAdmission);
        QCOMPARE(boxes->texts().size(), load == 0 ? 1 : 0);
        // The admission still loads despite the bad draft, and none of the typed text reaches the
        // memo.
        QVERIFY(Control<QLineEdit>(*window, QStringLiteral("txtID"))->isReadOnly());
        QVERIFY(!memo(QStringLiteral("txtBriefHistory"))->toPlainText().contains(kTyped));
        window.reset();
    }
    QVERIFY(!QFileInfo::exists(path));
    // The file is kept with an ".unreadable" suffix rather than being deleted.
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".unreadable")));
}

void TestDrafts::oldDraftsGo() {
    const DraftStore store;
    QVERIFY(store.write(skinDraft(kAdmission)));
    QVERIFY(store.write(skinDraft(QStringLiteral("A1002"))));
    QFile old(store.pathOf(kFirstNurse, kAdmission));
    QVERIFY(old.open(QIODevice::ReadWrite));
    // Only the first draft is backdated eight days; the A1002 draft keeps the current time.
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
    old.close();
    // A seven-day limit removes exactly the backdated file and returns a count of 1.
    QCOMPARE(store.removeOlderThan(7), 1);
    QVERIFY(!QFileInfo::exists(store.pathOf(kFirstNurse, kAdmission)));
    QVERIFY(QFileInfo::exists(store.pathOf(kFirstNurse, QStringLiteral("A1002"))));
}

// The diagram is drawn on and the program ends before it is stored (the draft as it was then):
// the next load names the diagram, and the diagram opens with the drawing, not yet stored.
void TestDrafts::diagramDrawingComesBackAsNotStored() {
    diagram::test::UseProgramFonts();
    openWindow();
    EnterAdmissionNumber(*window, kAdmission);
    QByteArray sealedWhileDrawing;
    QImage drawn;
    bool viewKept = false;
    {
        // Runs when the diagram dialog opens modally: it draws a stroke, then waits up to three
        // seconds for the draft to hold exactly one view, named ER_frontback, whose image equals
        // the drawing.
        ScriptedModals modals([&](QDialog& dialog) {
            auto& diagramWindow = dynamic_cast<diagram::frmAnatomicalDiagram&>(dialog);
            if (!QTest::qWaitForWindowExposed(&diagramWindow)) return 0;
            diagram::test::Stroke(diagramWindow.Picture1(), QPointF(40, 40), QPointF(120, 90));
            drawn = diagramWindow.Picture1().image();
            viewKept = QTest::qWaitFor(
                [&] {
                    DraftStore::waitForPosted();
                    Draft draft;
                    return readDraft(draft) == DraftStore::Found::Opened && draft.views.size() == 1 &&
                           draft.views.first().name == QStringLiteral("ER_frontback") &&
                           draft.views.first().image == drawn;
                },
                3000);
            QFile file(DraftStore().pathOf(kFirstNurse, kAdmission));
            // Keeps the sealed bytes as they were mid-drawing, to stand in for a draft left behind
            // by a program that ended there.
            if (file.open(QIODevice::ReadOnly)) sealedWhileDrawing = file.readAll();
            // Result 0 closes the diagram without storing it.
            return 0;
        });
        Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    }
    QVERIFY(viewKept);
    // Closed without storing: the drawing is thrown away, and so is its draft.
    DraftStore::waitForPosted();
    Draft none;
    // Closing without storing removes the draft along with the drawing.
    QCOMPARE(readDraft(none), DraftStore::Found::None);

    window.reset();
    QFile file(DraftStore().pathOf(kFirstNurse, kAdmission));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Puts the mid-drawing draft back, as if the program had ended before the diagram closed.
    file.write(sealedWhileDrawing);
    file.close();

    openWindow();
    boxes->clear();
    boxes->answerNext(MsgAnswer::Yes);
    EnterAdmissionNumber(*window, kAdmission);
    QCOMPARE(boxes->texts().size(), 1);
    QVERIFY2(boxes->texts().first().contains(QStringLiteral("These boxes would change: Anatomical Diagram.")),
             qPrintable(boxes->texts().first()));
    QImage shown;
    bool notStored = false;
    qsizetype undoSteps = 0;
    ScriptedModals modals([&](QDialog& dialog) {
        auto& diagramWindow = dynamic_cast<diagram::frmAnatomicalDiagram&>(dialog);
        if (!QTest::qWaitForWindowExposed(&diagramWindow)) return 0;
        shown = diagramWindow.Picture1().image();
        // Both flags must be set for the restored drawing to count as changed and not yet stored.
        notStored = diagramWindow.state().blnFBChanged && diagramWindow.state().blnDirty;
        // A non-zero undo size shows the restored drawing can be undone like one drawn by hand.
        undoSteps = diagramWindow.undoBytes(false);
        return 0;
    });
    Control<QPushButton>(*window, QStringLiteral("cmdAnatomicalDiagram"))->click();
    // An empty changed area means the shown image matches the drawn one pixel for pixel.
    QVERIFY(diagram::test::ChangedArea(drawn, shown).isEmpty());
    QVERIFY(notStored);
    QVERIFY(undoSteps > 0);
}

QTEST_MAIN(TestDrafts)
#include "tst_drafts.moc"
