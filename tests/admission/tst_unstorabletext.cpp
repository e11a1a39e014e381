// Characters no database gives back unchanged (NUL, U+FFFE, U+FFFF and the other noncharacters,
// surrogates without their pair) typed or pasted into every text box of the admission window:
// they are left out the same way on both backends, and the admission can be saved again and again.

#include "admission/frmadmissionrecord.h"
#include "admissiontestkit.h"
#include "db/values.h"
#include "testsession.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using ward::test::AdmissionFixture;
using ward::test::Backend;
using ward::test::Control;
using ward::test::ScriptedMessageBoxes;
using ward::test::TestHospital;
using ward::test::TestSession;

namespace {

// The boxes the nurse can type into once an admission is loaded, with what each one is given:
// numbers for the vital signs (they are checked as they are typed), free text elsewhere.
QList<QPair<QWidget*, QString>> typedEntries(QWidget& window) {
    // (U+FDD0 and U+FDD1 are frame marks to Qt's text editors, which give them back as line breaks.)
    const QString unstorable = QString(u"\0\uFFFE\uFFFF\uFDEF"_qs) + QChar(0xDC00) + QString::fromUcs4(U"\U0010FFFE");
    QList<QPair<QWidget*, QString>> entries;
    // The vital-sign boxes take three characters: one of the characters each.
    qsizetype next = 0;
    for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
        if (box->isReadOnly() || !box->isEnabled() || box->objectName() == u"txtID") continue;
        entries.append({box, u"3"_qs + unstorable.at(next++ % 5) + u"7"_qs});
    }
    for (QPlainTextEdit* box : window.findChildren<QPlainTextEdit*>()) {
        if (box->isReadOnly() || !box->isEnabled()) continue;
        entries.append({box, box->objectName() + u" pasted"_qs + unstorable + QString::fromUcs4(U" text 🩺")});
    }
    return entries;
}

void type(const QPair<QWidget*, QString>& entry) {
    if (auto* line = qobject_cast<QLineEdit*>(entry.first)) line->setText(entry.second);
    else static_cast<QPlainTextEdit*>(entry.first)->setPlainText(entry.second);
}

QString shown(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    return static_cast<QPlainTextEdit*>(box)->toPlainText();
}

} // namespace

class TestUnstorableText : public QObject {
    Q_OBJECT

private slots:
    void everyTextBoxSavedTwice_data() { ward::test::AddBackendRows(); }
    void everyTextBoxSavedTwice();
};

void TestUnstorableText::everyTextBoxSavedTwice() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    const AdmissionFixture admission;
    ward::test::AddAdmission(hospital, admission);
    ward::admission::frmAdmissionRecord window;
    QVERIFY(ward::test::ShowForSaving(window));
    QLineEdit* id = Control<QLineEdit>(window, u"txtID"_qs);
    const auto load = [&] { ward::test::EnterAdmissionNumber(window, admission.idNumber); };

    for (int save = 1; save <= 2; ++save) {
        load();
        QVERIFY(id->isReadOnly());
        auto entries = typedEntries(window);
        QVERIFY(entries.size() >= 20);
        for (auto& entry : entries) {
            type(entry);
            entry.second = shown(entry.first); // as far as the box's length limit let it in
        }
        boxes.clear();
        Control<QPushButton>(window, u"cmdOption(0)"_qs)->click();
        QVERIFY2(!id->isReadOnly(), qPrintable(u"save %1 failed: "_qs.arg(save) + boxes.texts().join(u'\n')));

        load();
        for (const auto& [box, typed] : entries)
            QCOMPARE(shown(box), ward::StorableText(typed));
        Control<QPushButton>(window, u"cmdOption(2)"_qs)->click();
    }
}

QTEST_MAIN(TestUnstorableText)
#include "tst_unstorabletext.moc"
