// The real message boxes behind the message-box seam: keys of the save question, texts too long
// for the screen, and a box without a title of its own.
#include "startup/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

using namespace ward;

Q_DECLARE_METATYPE(ward::MsgAnswer)

class tst_MessageBox : public QObject {
    Q_OBJECT

private slots:
    void saveQuestionKeys_data();
    void saveQuestionKeys();
    void longTextStaysOnTheScreen_data();
    void longTextStaysOnTheScreen();
    void emptyTitleNamesNoProgram();

private:
    // Runs `look` on the box MsgBox shows, then presses `key` in it; returns MsgBox's answer.
    MsgAnswer showAndPress(const QString& text, MsgButtons buttons, const std::optional<QString>& title, int key,
                           const std::function<void(QMessageBox&)>& look = {});
};

MsgAnswer tst_MessageBox::showAndPress(const QString& text, MsgButtons buttons, const std::optional<QString>& title,
                                       int key, const std::function<void(QMessageBox&)>& look) {
    bool seen = false;
    std::function<void()> whenShown;
    whenShown = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, whenShown);
            return;
        }
        seen = true;
        if (look) look(*box);
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    };
    QTimer::singleShot(0, whenShown);
    const MsgAnswer answer = MsgBox(text, buttons, MsgIcon::Exclamation, title);
    [&] { QVERIFY(seen); }();
    return answer;
}

void tst_MessageBox::saveQuestionKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("Enter saves") << int(Qt::Key_Return) << MsgAnswer::Save;
    QTest::newRow("Esc stays") << int(Qt::Key_Escape) << MsgAnswer::Cancel;
}

void tst_MessageBox::saveQuestionKeys() {
    QFETCH(int, key);
    QFETCH(MsgAnswer, answer);
    QMessageBox::StandardButtons buttons;
    const MsgAnswer given =
        showAndPress(QStringLiteral("Admission A1 has changes that are not saved."), MsgButtons::SaveDiscardCancel,
                     std::nullopt, key, [&](QMessageBox& box) { buttons = box.standardButtons(); });
    QCOMPARE(given, answer);
    QCOMPARE(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
}

void tst_MessageBox::longTextStaysOnTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("changed"); // shown otherwise than given
    QTest::newRow("a short message") << QStringLiteral("Enter Chief Complaint.") << false << false;
    QTest::newRow("a long word") << QString(200, u'7') << false << true;
    QTest::newRow("a megabyte without a break") << QString(1 << 20, u'7') << true << true;
    QTest::newRow("five thousand lines") << QStringLiteral("line of a long error\n").repeated(5000) << true
                                         << true;
}

void tst_MessageBox::longTextStaysOnTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, cut);
    QFETCH(bool, changed);
    QRect shownAt;
    QString shownText;
    QString details;
    showAndPress(text, MsgButtons::Ok, std::nullopt, Qt::Key_Return, [&](QMessageBox& box) {
        shownAt = box.frameGeometry();
        shownText = box.text();
        details = box.detailedText();
    });
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    QVERIFY2(shownAt.height() <= screen.height(), qPrintable(QString::number(shownAt.height())));
    QVERIFY2(shownAt.width() <= screen.width(), qPrintable(QString::number(shownAt.width())));
    QCOMPARE(shownText == text, !changed);
    QCOMPARE(details, changed ? text : QString()); // nothing is lost: the whole text is under the details
    QCOMPARE(shownText.endsWith(QChar(0x2026)), cut);
    // Line breaks aside, what is shown is the text's beginning.
    const QString shownPart = QString(shownText).remove(QChar(0x2026)).remove(u'\n');
    QVERIFY(QString(text).remove(u'\n').startsWith(shownPart));
    QVERIFY(shownPart.size() >= 20);
}

// The platform shows the program's name in place of an empty title; a question whose title is
// empty by design must not name the program.
void tst_MessageBox::emptyTitleNamesNoProgram() {
    QString title;
    showAndPress(QStringLiteral("Save changes?"), MsgButtons::YesNoCancel, QString(), Qt::Key_Escape,
                 [&](QMessageBox& box) { title = box.windowHandle()->title(); });
    QVERIFY(!title.isEmpty());
    QVERIFY(title.trimmed().isEmpty());
}

QTEST_MAIN(tst_MessageBox)
#include "tst_messagebox.moc"
