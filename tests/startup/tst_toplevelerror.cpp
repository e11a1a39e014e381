/*
 * Checks the top-level error handling inside the program's application class. A click handler
 * throws on its first click; the exception must turn into one box titled with the program title,
 * showing the error number and description and an OK button, and a second click must still be
 * handled. RunGuarded runs an action, returns whether it ended without an exception and shows the
 * same kind of box when it did not. ScriptedMessageBoxes records the boxes instead of showing
 * them.
 */
#include "base/error.h"
#include "startup/toplevelerror.h"
#include "testsession.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

using namespace ward;
using namespace ward::test;

using Failure = std::function<void()>;
// Registered so that a std::function can be a column of test data.
Q_DECLARE_METATYPE(Failure)

// A failure that leaves an event handler is shown with its number and description, and the
// program goes on: the window stays and the next click is handled.
class tst_TopLevelError : public QObject {
    Q_OBJECT

private slots:
    void failureLeavingAHandlerIsShown_data();
    void failureLeavingAHandlerIsShown();
    void runGuardedTellsWhetherTheActionFailed();
};

void tst_TopLevelError::failureLeavingAHandlerIsShown_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("expected");
    // The rows expect 94 for an invalid use of Null, -2147217900 for a database error, and 51 for
    // an exception that is not an Error, with the exception's own text.
    QTest::newRow("hospital error") << Failure([] { throw Error(ErrorNumber::InvalidUseOfNull, u"Invalid use of Null"_qs); })
                                    << u"Run-time error '94':\n\nInvalid use of Null"_qs;
    QTest::newRow("database error") << Failure([] { throw Error(ErrorNumber::Database, u"no such table: tbX"_qs); })
                                    << u"Run-time error '-2147217900':\n\nno such table: tbX"_qs;
    QTest::newRow("other failure") << Failure([] { throw std::runtime_error("out of range"); })
                                   << u"Run-time error '51':\n\nout of range"_qs;
}

void tst_TopLevelError::failureLeavingAHandlerIsShown() {
    QFETCH(Failure, failure);
    QFETCH(QString, expected);
    ScriptedMessageBoxes boxes;
    QPushButton button(u"Save"_qs);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // Only the first click throws, so the second click shows whether handling went on.
        if (++clicks == 1) failure();
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QTest::mouseClick(&button, Qt::LeftButton);

    QCOMPARE(boxes.texts(), QStringList{expected});
    QCOMPARE(boxes.boxes().constFirst().title, kProgramTitle);
    QCOMPARE(boxes.boxes().constFirst().buttons, MsgButtons::Ok);
    QVERIFY(button.isVisible());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    // The second, successful click adds no box.
    QCOMPARE(boxes.boxes().size(), 1);
}

void tst_TopLevelError::runGuardedTellsWhetherTheActionFailed() {
    ScriptedMessageBoxes boxes;
    bool ran = false;
    QVERIFY(RunGuarded([&] { ran = true; }));
    QVERIFY(ran);
    QVERIFY(boxes.boxes().isEmpty());

    // A failing action makes RunGuarded return false and shows the box with the action's error
    // number.
    QVERIFY(!RunGuarded([] { throw Error(ErrorNumber::CannotCreateObject, u"not registered"_qs); }));
    QCOMPARE(boxes.texts(), QStringList{u"Run-time error '429':\n\nnot registered"_qs});
}

// The test runs inside the program's own application class, as the program does.
int main(int argc, char* argv[]) {
    WardApplication app(argc, argv);
    tst_TopLevelError test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toplevelerror.moc"
