#include "startup/shortcutclicks.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ward;

// An access key clicks its button while the key is handled, not a tenth of a second later; a key
// that two buttons share only moves the focus, and a disabled button stays unclicked.
class tst_ShortcutClicks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ShortcutClicks::install(*qApp); }
    void accessKeyClicksAtOnce_data();
    void accessKeyClicksAtOnce();
};

void tst_ShortcutClicks::accessKeyClicksAtOnce_data() {
    QTest::addColumn<QString>("otherCaption"); // a second button beside "&Next"
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("clicks");
    QTest::newRow("button") << u"&Open"_qs << true << false << 1;
    QTest::newRow("check box") << u"&Open"_qs << true << true << 1;
    QTest::newRow("disabled") << u"&Open"_qs << false << false << 0;
    QTest::newRow("key shared") << u"&New"_qs << true << false << 0;
}

void tst_ShortcutClicks::accessKeyClicksAtOnce() {
    QFETCH(QString, otherCaption);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(int, clicks);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QPushButton(otherCaption);
    layout->addWidget(other);
    QAbstractButton* next = checkable ? static_cast<QAbstractButton*>(new QCheckBox(u"&Next"_qs))
                                      : new QPushButton(u"&Next"_qs);
    next->setEnabled(enabled);
    layout->addWidget(next);
    other->setFocus();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(next, &QAbstractButton::clicked);
    QSignalSpy otherClicked(other, &QAbstractButton::clicked);

    // No event loop runs between the key and the checks: a delayed click would not be counted.
    QTest::keyClick(&window, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(clicked.size(), clicks);
    QCOMPARE(otherClicked.size(), 0);
    QVERIFY(!next->isDown());
    // A check box taken by its key holds the focus; a push button leaves it where it was.
    QCOMPARE(next->isChecked(), checkable && clicks == 1);
    if (clicks == 1) QCOMPARE(QApplication::focusWidget(), checkable ? next : static_cast<QWidget*>(other));
}

QTEST_MAIN(tst_ShortcutClicks)

#include "tst_shortcutclicks.moc"
