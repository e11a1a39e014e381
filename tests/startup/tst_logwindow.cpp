/*
 * Qt Test cases for the log window reached through WriteLog and WriteLogLines, and for SplitToken
 * and GetWindowsDrive. initTestCase points XDG_RUNTIME_DIR at a temporary folder before any case
 * runs, and the drive cases expect their folder under it. cleanup runs after every case, deleting
 * the current log window and removing the admission-record entry, so each case starts without a
 * window and without that folder or file. Most cases are data driven, each `_data` slot giving the
 * rows for the slot of the same name.
 */
#include "startup/frmlog.h"
#include "startup/modpublic.h"
#include "startup/twips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

using namespace ward;
using ward::modPublic::GetWindowsDrive;
using ward::modPublic::SplitToken;
using ward::modPublic::WriteLog;

using LogWrites = QList<QPair<QString, bool>>;

// The log window, WriteLog, SplitToken and GetWindowsDrive.
class tst_LogWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void writeLog_data();
    void writeLog();
    void listingGivesTheTextOfSingleWrites_data();
    void listingGivesTheTextOfSingleWrites();
    void listingIsPaintedOnceAtTheTop_data();
    void listingIsPaintedOnceAtTheTop();
    void logWindowLayout();
    void closedLogStartsAfresh_data();
    void closedLogStartsAfresh();
    void textBoxFollowsTheWindow_data();
    void textBoxFollowsTheWindow();

    void splitToken_data();
    void splitToken();

    void windowsDriveIsAPrivateFolder();
    void windowsDriveIsEmptyWhenNoFolderCanBeMade();

private:
    // Lives for the whole run; every case shares it, and cleanup empties only the admission-record
    // entry inside it.
    QTemporaryDir m_runtimeFolder;
};

void tst_LogWindow::initTestCase() {
    QVERIFY(m_runtimeFolder.isValid());
    // Set once, before the first call to GetWindowsDrive, so the folder it makes falls inside the
    // temporary folder.
    qputenv("XDG_RUNTIME_DIR", m_runtimeFolder.path().toUtf8());
}

void tst_LogWindow::cleanup() {
    // Deleting the window makes the next WriteLog in the following case start with an empty log.
    delete frmLog::current();
    const QString privateFolder = m_runtimeFolder.filePath(u"admission-record"_qs);
    QDir(privateFolder).removeRecursively();
    // removeRecursively clears a folder, while QFile::remove clears the plain file that
    // windowsDriveIsEmptyWhenNoFolderCanBeMade leaves under the same name.
    QFile::remove(privateFolder);
}

void tst_LogWindow::writeLog_data() {
    QTest::addColumn<LogWrites>("writes");
    QTest::addColumn<QString>("expected");
    // A write on top puts the text and "\r\n" in front of the log, and an appended write adds
    // "\r\n" and the text at its end.
    QTest::newRow("one line on top") << LogWrites{{u"x"_qs, false}} << u"x\r\n"_qs;
    QTest::newRow("newest line on top") << LogWrites{{u"x"_qs, false}, {u"y"_qs, false}} << u"y\r\nx\r\n"_qs;
    QTest::newRow("one line appended") << LogWrites{{u"x"_qs, true}} << u"\r\nx"_qs;
    QTest::newRow("lines appended in order") << LogWrites{{u"x"_qs, true}, {u"y"_qs, true}} << u"\r\nx\r\ny"_qs;
    // Tracing "x" appended and then "y" on top: "" becomes "\r\nx", then "y\r\n" + "\r\nx" gives
    // "y\r\n\r\nx".
    QTest::newRow("on top of appended") << LogWrites{{u"x"_qs, true}, {u"y"_qs, false}} << u"y\r\n\r\nx"_qs;
    QTest::newRow("empty line") << LogWrites{{QString(), false}} << u"\r\n"_qs;
    // Markup is kept as literal characters and is not rendered.
    QTest::newRow("markup stays text") << LogWrites{{u"<b>Cruz</b>"_qs, false}} << u"<b>Cruz</b>\r\n"_qs;
}

void tst_LogWindow::writeLog() {
    QFETCH(LogWrites, writes);
    QFETCH(QString, expected);

    for (const auto& [text, append] : writes) WriteLog(text, append);

    // The first write creates and shows the window, so it must exist and be visible after any row.
    QVERIFY(frmLog::current());
    QVERIFY(frmLog::current()->isVisible());
    QCOMPARE(frmLog::current()->text(), expected);
}

void tst_LogWindow::listingGivesTheTextOfSingleWrites_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("earlierText");
    const QStringList three{u"a"_qs, u"b"_qs, u"c"_qs};
    QTest::newRow("on top of nothing") << three << false << false;
    QTest::newRow("on top of earlier lines") << three << false << true;
    QTest::newRow("appended to nothing") << three << true << false;
    QTest::newRow("appended to earlier lines") << three << true << true;
    QTest::newRow("one line") << QStringList{u"a"_qs} << false << true;
    // Empty entries and a break inside one entry check that the listing keeps each entry as a
    // single write would.
    QTest::newRow("empty lines and a line break inside") << QStringList{QString(), u"x\r\ny"_qs, QString()} << false << true;
}

// A listing written in one go reads exactly as the same lines written one after the other.
void tst_LogWindow::listingGivesTheTextOfSingleWrites() {
    QFETCH(QStringList, lines);
    QFETCH(bool, append);
    QFETCH(bool, earlierText);
    // One write on top and one appended give "earlier\r\n\r\nnote", so both modes meet text
    // already in the log.
    const auto writeEarlier = [&] {
        if (earlierText) {
            WriteLog(u"earlier"_qs, false);
            WriteLog(u"note"_qs, true);
        }
    };
    writeEarlier();
    for (const QString& line : lines) WriteLog(line, append);
    // The expected text comes from single writes; the window is then deleted so the listing runs
    // on a fresh log that is set up the same way.
    const QString expected = frmLog::current()->text();
    delete frmLog::current();

    writeEarlier();
    ward::modPublic::WriteLogLines(lines, append);

    QVERIFY(frmLog::current() && frmLog::current()->isVisible());
    QCOMPARE(frmLog::current()->text(), expected);
}

void tst_LogWindow::listingIsPaintedOnceAtTheTop_data() {
    QTest::addColumn<bool>("append");
    QTest::newRow("on top") << false;
    QTest::newRow("appended") << true;
}

// 200 lines under 200 earlier ones appear in one repaint, and the view shows the top of the log as
// after every single write.
void tst_LogWindow::listingIsPaintedOnceAtTheTop() {
    QFETCH(bool, append);
    QStringList earlier;
    QStringList listing;
    for (int line = 1; line <= 200; ++line) {
        earlier << u"earlier %1"_qs.arg(line);
        listing << u"12/01/2026 08:30:00 A%1 Dela Cruz Juan"_qs.arg(line);
    }
    ward::modPublic::WriteLogLines(earlier, true);
    frmLog* log = frmLog::current();
    QVERIFY(QTest::qWaitForWindowExposed(log));
    // Scrolling to the bottom first lets the check below show that the listing brings the view
    // back to the top.
    log->txtLog->verticalScrollBar()->setValue(log->txtLog->verticalScrollBar()->maximum());
    // Pending paints are handled here so the counter installed next sees only those caused by the
    // listing.
    QCoreApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            // Returning false only counts the paint and lets it go on to the viewport.
            return false;
        }
    } counter;
    log->txtLog->viewport()->installEventFilter(&counter);
    ward::modPublic::WriteLogLines(listing, append);

    QCOMPARE(counter.paints, 1);
    QCOMPARE(log->txtLog->verticalScrollBar()->value(), 0);
    QCOMPARE(log->txtLog->textCursor().position(), 0);
    // The earlier appended writes leave an empty first block and 200 lines, 201 blocks in all, and
    // the listing adds 200 more in either mode, giving 401.
    QCOMPARE(log->txtLog->document()->blockCount(), 401);
}

void tst_LogWindow::logWindowLayout() {
    WriteLog(u"x"_qs, false);
    frmLog* log = frmLog::current();
    QVERIFY(log);
    QCOMPARE(log->windowTitle(), u"Log"_qs);
    QVERIFY(!log->isModal());
    // Window size is set in twips and compared after conversion: 11340 by 7335 twips.
    QCOMPARE(log->size(), QSize(TwipsToPixels(11340), TwipsToPixels(7335)));
    QCOMPARE(log->txtLog->pos(), QPoint(TwipsToPixels(120), TwipsToPixels(120)));
    QCOMPARE(log->txtLog->font().family(), u"Consolas"_qs);
    QCOMPARE(log->txtLog->font().pointSize(), 9);
    QCOMPARE(log->txtLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(log->txtLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(log->txtLog->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void tst_LogWindow::closedLogStartsAfresh_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("waitForDeletion");
    QTest::newRow("written again at once") << false << false;
    QTest::newRow("written again later") << false << true;
    QTest::newRow("closed by Esc") << true << false;
}

void tst_LogWindow::closedLogStartsAfresh() {
    QFETCH(bool, byEscape);
    QFETCH(bool, waitForDeletion);
    WriteLog(u"x"_qs, false);
    QPointer<frmLog> first = frmLog::current();
    QVERIFY(first);

    if (byEscape) {
        QApplication::setActiveWindow(first);
        QVERIFY(QTest::qWaitForWindowActive(first));
        QTest::keyClick(first->txtLog, Qt::Key_Escape);
        // After Esc the window either is already deleted (the guarded pointer is null) or is
        // hidden.
        QVERIFY(!first || !first->isVisible());
    } else {
        QVERIFY(first->close());
    }
    // Only the "later" row waits for deletion; the other rows write while the old window may still
    // be pending deletion, and a new window must appear anyway.
    if (waitForDeletion) QTRY_VERIFY(first.isNull());
    WriteLog(u"y"_qs, false);

    QVERIFY(frmLog::current() != first.data());
    QVERIFY(frmLog::current()->isVisible());
    QCOMPARE(frmLog::current()->text(), u"y\r\n"_qs);
    // In every row the closed window is deleted in the end.
    QTRY_VERIFY(first.isNull());
}

void tst_LogWindow::textBoxFollowsTheWindow_data() {
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<int>("heightTwips");
    QTest::addColumn<bool>("widthFollows");
    QTest::addColumn<bool>("heightFollows");
    QTest::newRow("larger") << 14000 << 9000 << true << true;
    QTest::newRow("smaller") << 6000 << 3000 << true << true;
    // A width of 150 twips is below the 300-twip horizontal margin and a height of 450 is below
    // the 777-twip vertical one, so the box keeps its earlier size on that side.
    QTest::newRow("narrower than the margin") << 150 << 5000 << false << true;
    QTest::newRow("lower than the margin") << 6000 << 450 << true << false;
    QTest::newRow("both too small") << 150 << 450 << false << false;
}

void tst_LogWindow::textBoxFollowsTheWindow() {
    QFETCH(int, widthTwips);
    QFETCH(int, heightTwips);
    QFETCH(bool, widthFollows);
    QFETCH(bool, heightFollows);
    WriteLog(u"x"_qs, false);
    frmLog* log = frmLog::current();
    const QSize before = log->txtLog->size();

    log->resize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));

    const QSize outer = log->frameGeometry().size();
    // When the width follows, the box is the outer frame width less 300 twips; otherwise it keeps
    // the width it had before the resize.
    QCOMPARE(log->txtLog->width(), widthFollows ? outer.width() - TwipsToPixels(300) : before.width());
    QCOMPARE(log->txtLog->height(), heightFollows ? outer.height() - TwipsToPixels(777) : before.height());
}

void tst_LogWindow::splitToken_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("front");
    QTest::addColumn<QString>("remainder");
    // SplitToken returns the text before the first delimiter and leaves what follows it in
    // `source`.
    QTest::newRow("windows path") << u"C:\\WINDOWS"_qs << u"\\"_qs << u"C:"_qs << u"WINDOWS"_qs;
    // With no delimiter, the whole source is returned and `source` ends up empty.
    QTest::newRow("no delimiter") << u"WINDOWS"_qs << u"\\"_qs << u"WINDOWS"_qs << QString();
    QTest::newRow("two delimiters in a row") << u"C:\\\\X"_qs << u"\\"_qs << u"C:"_qs << u"\\X"_qs;
    QTest::newRow("starts with the delimiter") << u"\\WINDOWS"_qs << u"\\"_qs << QString() << u"WINDOWS"_qs;
    QTest::newRow("ends with the delimiter") << u"C:\\"_qs << u"\\"_qs << u"C:"_qs << QString();
    QTest::newRow("longer delimiter, first one only") << u"a--b--c"_qs << u"--"_qs << u"a"_qs << u"b--c"_qs;
    // The match is case sensitive, so "X" is passed over and the split falls at the lower-case
    // "x".
    QTest::newRow("case counts") << u"aXbxc"_qs << u"x"_qs << u"aXb"_qs << u"c"_qs;
    QTest::newRow("empty source") << QString() << u"\\"_qs << QString() << QString();
}

void tst_LogWindow::splitToken() {
    QFETCH(QString, source);
    QFETCH(QString, delimiter);
    QFETCH(QString, front);
    QFETCH(QString, remainder);
    // The copy shows that SplitToken leaves its delimiter argument unchanged.
    const QString delimiterBefore = delimiter;

    QCOMPARE(SplitToken(source, delimiter), front);
    QCOMPARE(source, remainder);
    QCOMPARE(delimiter, delimiterBefore);
}

void tst_LogWindow::windowsDriveIsAPrivateFolder() {
    const QString folder = GetWindowsDrive();

    QVERIFY(!folder.isEmpty());
    QVERIFY(folder.startsWith(m_runtimeFolder.path()));
    const QFileInfo info(folder);
    QVERIFY(info.isDir());
    // The masked permissions must be empty, meaning neither the group nor others get any read,
    // write or execute bit.
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(info.isWritable());
    // A second call returns the same folder.
    QCOMPARE(GetWindowsDrive(), folder);
}

void tst_LogWindow::windowsDriveIsEmptyWhenNoFolderCanBeMade() {
    // A plain file taking the folder's name stops the folder from being made, and GetWindowsDrive
    // must then return an empty string.
    QFile blocker(m_runtimeFolder.filePath(u"admission-record"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QCOMPARE(GetWindowsDrive(), QString());
}

QTEST_MAIN(tst_LogWindow)
#include "tst_logwindow.moc"
