// What a nurse waits for, timed on the program's real windows: the key is sent as Qt's test library
// sends it, the click through the button, and the time runs until the widget showing the result
// has been painted (seen in the application's event filter). Modal windows come through the
// modal-window seam, which shows them and waits for their first paint instead of running their
// own event loop.

#include "nurseactions.h"

#include "admission/frmadmissionrecord.h"
#include "base/error.h"
#include "diagram/drawingsurface.h"
#include "diagram/examinationreport.h"
#include "diagram/frmanatomicaldiagram.h"
#include "diagram/picturestore.h"
#include "floorqueries.h"
#include "hospital/frmpatientsearch.h"
#include "pairedrun.h"
#include "startup/frmlog.h"
#include "startup/modalwindows.h"
#include "startup/modpublic.h"
#include "startup/printservice.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ward::bench {

namespace {

// Repetitions for each keystroke and click measurement; the three printing measurements use
// PrintoutIterations instead.
constexpr int Iterations = 100;
constexpr int PrintoutIterations = 30;
constexpr int WarmUp = 3;
// The longest WaitUntil waits before it throws: 30000 ms, reported as 30 s.
constexpr int TimeoutMs = 30000;
// Lines written to the log before the second Past Admissions measurement, so the click lands on a
// log that is already long.
constexpr int LongLogLines = 1400;

// Marked noreturn, so callers can go on using what they just checked after a fail branch.
[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::Internal, text); }

// Runs the event loop until `done` holds.
void WaitUntil(const std::function<bool()>& done, const QString& what) {
    QTimer wake; // the loop wakes even when nothing else is pending
    wake.start(5);
    // Started once, before the loop, so the deadline bounds the whole wait and not just one round.
    const QDeadlineTimer deadline(TimeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) fail(QStringLiteral("Waited %1 s in vain for %2").arg(TimeoutMs / 1000).arg(what));
        // Blocks until an event arrives; the 5 ms timer makes sure one comes, so `done` is checked
        // again at least that often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Lets every window finish what is pending (paints, deferred deletes) before a measurement starts.
void Settle() {
    // Three rounds, so events posted while the previous round ran are also handled. Deferred
    // deletes are sent on their own because processEvents alone does not deliver them.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Notes when a widget that `isTarget` picks is painted, anywhere in the program; `armed` says
// from when on a paint counts.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<bool(QWidget*)> isTarget, std::function<bool()> armed = [] { return true; })
        : m_isTarget(std::move(isTarget)), m_armed(std::move(armed)) {
        // An application-wide filter sees events for every object before they are delivered,
        // including those for windows created after the watch.
        qApp->installEventFilter(this);
    }
    // Removed when the watch goes out of scope, so each measurement sees only its own paints.
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    // Runs the event loop until the target has been painted.
    void wait(const QString& what) {
        WaitUntil([this] { return m_painted; }, what);
    }

protected:
    // The armed check comes before the target test, so a target painted too early is not counted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_armed() &&
            m_isTarget(static_cast<QWidget*>(watched)))
            m_painted = true;
        // Returns false so the paint is still delivered; `wait` returns only after processEvents
        // has handled it, so the drawing itself falls inside the time.
        return false;
    }

private:
    std::function<bool(QWidget*)> m_isTarget;
    std::function<bool()> m_armed;
    // Never reset, so each watch serves a single wait.
    bool m_painted = false;
};

// The moment a timer fires: the patient search waits for a pause in typing before it looks.
class TimerWatch : public QObject {
public:
    // Filters the timer object itself, which receives a QEvent::Timer each time it fires.
    explicit TimerWatch(QTimer& timer) : m_timer(timer) { timer.installEventFilter(this); }
    ~TimerWatch() override { m_timer.removeEventFilter(this); }
    bool fired() const { return m_fired.has_value(); }
    // Call only after fired(); before that the optional is empty.
    double millisecondsSinceFired() const { return m_fired->milliseconds(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only the first firing starts the stopwatch; later firings do not move it.
        if (event->type() == QEvent::Timer && !m_fired) m_fired.emplace();
        return false;
    }

private:
    QTimer& m_timer;
    std::optional<Stopwatch> m_fired;
};

// The printouts of one measurement must be exactly the PDFs named, each said where it went.
void ExpectPdfs(MessageBoxCatcher& boxes, int count, const QString& what) {
    const QStringList written = PrintService::writtenFiles();
    const QStringList texts = boxes.take();
    // Any message without ".pdf" fails the measurement, so only notices that name a written file
    // pass.
    for (const QString& text : texts)
        if (!text.contains(QStringLiteral(".pdf"))) fail(QStringLiteral("The program showed: ") + text);
    // A count other than expected fails the measurement, whether PDFs were missing or extra.
    if (written.size() != count) fail(QStringLiteral("%1 wrote %2 PDF files").arg(what).arg(written.size()));
}

// Deletes and forgets this measurement's PDFs, so the next ExpectPdfs counts only new ones.
void RemovePdfs() {
    for (const QString& file : PrintService::writtenFiles()) QFile::remove(file);
    PrintService::clearWrittenFiles();
}

QStringList FloorLines(const QVector<FloorRow>& rows) {
    QStringList lines;
    for (const FloorRow& row : rows) {
        QStringList fields;
        // Null cells become empty fields. Fields are joined by two spaces, and the plain search
        // splits on that again to get its columns.
        for (const auto& value : row) fields << (value ? QString::fromUtf8(*value) : QString());
        lines << fields.join(QStringLiteral("  "));
    }
    return lines;
}

// A plain PDF of `lines`, fifty to a page, with `picture` above them on the first page.
void WritePlainPdf(const QString& path, const QStringList& lines, const QImage& picture = {}) {
    QPdfWriter pdf(path);
    // At 300 dots per inch the painter's viewport is measured in those dots.
    pdf.setResolution(300);
    QPainter painter(&pdf);
    const QRect page = painter.viewport();
    int top = 0;
    if (!picture.isNull()) {
        // Scaled to fit the page width and half its height, keeping the aspect ratio; the first
        // page's text starts below the picture.
        const QSize size = picture.size().scaled(page.width(), page.height() / 2, Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint(0, 0), size), picture);
        top = size.height();
    }
    // Each line is a sixtieth of the page height tall.
    const int lineHeight = page.height() / 60;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % 50 == 0) {
            pdf.newPage();
            top = 0;
        }
        painter.drawText(0, top + (i % 50 + 1) * lineHeight, lines.at(i));
    }
    painter.end();
    // Checked after painter.end(), once the writer has finished the file.
    if (QFile(path).size() == 0) fail(QStringLiteral("The plain PDF was not written"));
}

// The history's chart drawn with plain Qt painting: the six series of the readings (systolic and
// diastolic pressure, temperature, pulse, respiration, O2 saturation) as lines in five framed plots,
// oldest reading on the left, on a picture of the size the program renders its chart page at.
QImage PlainChartPicture(const QVector<FloorRow>& readings) {
    // Indices into a reading row: blood pressure in column 2, then temperature, pulse, respiration
    // and O2 saturation in columns 3 to 6.
    enum Column { BloodPressure = 2, Temperature, Pulse, Respiration, O2Saturation };
    struct Series {
        int column;
        int part; // of a blood pressure "120/80": 0 systolic, 1 diastolic
        int plot;
        double low, high;
    };
    // Both pressure parts share plot 0 on one 40 to 250 scale; each other series has a plot and a
    // range of its own.
    const Series series[] = {{BloodPressure, 0, 0, 40, 250}, {BloodPressure, 1, 0, 40, 250}, {Temperature, 0, 1, 34, 42},
                             {Pulse, 0, 2, 30, 200},         {Respiration, 0, 3, 5, 50},     {O2Saturation, 0, 4, 70, 100}};
    constexpr int Plots = 5;
    // 1368 × 1620 pixels, which is 760 × 900 scaled by 1.8.
    QImage picture(QSize(760 * 18 / 10, 900 * 18 / 10), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // 1620 / 5 = 324 pixels per plot.
    const int plotHeight = picture.height() / Plots;
    // A 60-pixel left margin, 20 pixels from the plot's top, 1288 wide and 274 high.
    const auto plotArea = [&](int plot) { return QRectF(60, plot * plotHeight + 20, picture.width() - 80, plotHeight - 50); };
    for (int plot = 0; plot < Plots; ++plot) painter.drawRect(plotArea(plot));
    const qsizetype count = readings.size();
    for (const Series& line : series) {
        const QRectF area = plotArea(line.plot);
        QPolygonF points;
        for (qsizetype i = 0; i < count; ++i) {
            // Taken from the end first, so the last row is drawn on the left; the rows therefore
            // arrive newest first.
            const std::optional<QByteArray>& cell = readings.at(count - 1 - i).at(line.column);
            if (!cell) continue;
            bool isNumber = false;
            // A missing part gives an empty string that does not parse. Example: "120/80" gives 80
            // for part 1, and "37.2" gives 37.2 for part 0.
            const double value = cell->split('/').value(line.part).trimmed().toDouble(&isNumber);
            if (!isNumber) continue;
            // qMax stops a single reading from dividing by zero. Example: systolic 120 on 40 to
            // 250 sits 80/210, about 38 %, of the plot's height above its bottom.
            points << QPointF(area.left() + area.width() * i / qMax<qsizetype>(1, count - 1),
                              area.bottom() - area.height() * (value - line.low) / (line.high - line.low));
        }
        // Cells that were skipped leave no point, so the line joins their neighbours directly.
        painter.drawPolyline(points);
    }
    return picture;
}

// A page of text as a report viewer shows it at 100 %.
QImage PlainPage(const QStringList& lines) {
    // A4 at 96 dots per inch. At 17 pixels a line from y = 40, the sixtieth line sits at 1043.
    QImage page(794, 1123, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int i = 0; i < lines.size() && i < 60; ++i) painter.drawText(40, 40 + i * 17, lines.at(i));
    return page;
}

// A plain window with an entry box and a list, as the floor of the patient search.
struct PlainSearch : QWidget {
    PlainSearch() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(box);
        layout->addWidget(list);
        list->setColumnCount(5);
        resize(640, 480);
        // Shown at once, so it is on screen before any search-keystroke measurement paints it.
        show();
    }
    // Created here, then given to the window by the layout in the constructor.
    QLineEdit* box = new QLineEdit;
    QTreeWidget* list = new QTreeWidget;
};

} // namespace

// The windows the measurements work in, made once per database.
struct NurseWindows {
    NurseWindows(BenchDatabase& database, MessageBoxCatcher& catcher, const QString& folder)
        : db(database), boxes(catcher), pdfFolder(folder) {
        db.signIn();
        main.show();
        search = std::make_unique<hospital::frmPatientSearch>(db.connection());
        search->show();
        // The stored front and back view is loaded once and kept, so the plain examination PDF can
        // reuse it.
        const auto stored = diagram::PictureStore(db.connection(), diagram::PrepareTemporaryFolder(pdfFolder))
                                .load(db.admission(), diagram::kFrontBackFile);
        if (!stored) fail(QStringLiteral("No stored front and back view"));
        frontBack = stored->picture;
        plainLabel.resize(640, 80);
        plainLabel.show();
        Settle();
        // Checked once the windows are set up, as after each measured action.
        boxes.failOnMessages();
    }

    QLineEdit& txtID() { return *main.findChild<QLineEdit*>(QStringLiteral("txtID")); }
    QPushButton& button(const QString& name) { return *main.findChild<QPushButton*>(name); }

    // The long stay loaded in the main window, as a nurse has it before the next click.
    void loadAdmission() {
        db.signIn();
        // A read-only ID box that already holds the admission is taken as already loaded, which
        // skips reloading between iterations.
        if (txtID().isReadOnly() && txtID().text() == db.admission()) return;
        // Initialize, set the number, then LoadData, in the order a nurse's entry reaches it.
        main.Form_Initialize();
        txtID().setText(db.admission());
        main.LoadData();
        Settle();
        boxes.failOnMessages();
    }

    BenchDatabase& db;
    MessageBoxCatcher& boxes;
    QString pdfFolder;
    // A plain member, built before the constructor body shows it.
    admission::frmAdmissionRecord main;
    std::unique_ptr<hospital::frmPatientSearch> search;
    // Made on first use by the examination-report setup and kept for later iterations.
    std::unique_ptr<diagram::frmAnatomicalDiagram> diagram;
    QImage frontBack;
    PlainSearch plainSearch;
    QLabel plainLabel;
    // Replaced in each Past Admissions setup, so every plain run starts from a fresh editor.
    std::unique_ptr<QPlainTextEdit> plainLog;
};

namespace {

void RegisterSearchKeystroke(NurseWindows& w, const QString& label, const QString& text) {
    // The time after the typing pause: the key itself, then from the pause timer firing until the
    // list is painted. The pause (frmPatientSearch::kTypingPauseMs) is the nurse still typing.
    const auto program = [&w, text] {
        hospital::frmPatientSearch& search = *w.search;
        // All but the last character is typed and searched beforehand, so the measured key narrows
        // a search already shown.
        search.txtFind->setText(text.chopped(1));
        search.Find();
        Settle();
        TimerWatch pause(*search.tmrFind);
        // Armed only once the pause timer has fired, so list paints from before the pause do not
        // end the wait.
        PaintWatch list([&search](QWidget* widget) { return widget == search.lstAdmissions->viewport(); },
                        [&pause] { return pause.fired(); });
        const Stopwatch typing;
        QTest::keyClicks(search.txtFind, text.right(1));
        const double typed = typing.milliseconds();
        WaitUntil([&pause] { return pause.fired(); }, QStringLiteral("the pause in typing"));
        list.wait(QStringLiteral("the patient-search list"));
        // Example: 2 ms for the key plus 40 ms from the timer to the painted list gives 42 ms. The
        // pause itself is never counted.
        const double afterPause = pause.millisecondsSinceFired();
        if (search.lstAdmissions->topLevelItemCount() == 0) fail(QStringLiteral("The search found nothing for ") + text);
        w.boxes.failOnMessages();
        return std::vector<double>{typed + afterPause};
    };
    const auto floor = [&w, text] {
        PlainSearch& plain = w.plainSearch;
        plain.box->setText(text.chopped(1));
        Settle();
        PaintWatch list([&plain](QWidget* widget) { return widget == plain.list->viewport(); });
        const Stopwatch watch;
        QTest::keyClicks(plain.box, text.right(1));
        // The plain side has no typing pause: the query runs straight after the key.
        const QVector<FloorRow> rows = PatientSearchThroughFloor(w.db, plain.box->text());
        plain.list->clear();
        // Each line is split back into its columns on the two spaces FloorLines put between
        // fields.
        for (const QString& line : FloorLines(rows)) new QTreeWidgetItem(plain.list, line.split(QStringLiteral("  ")));
        list.wait(QStringLiteral("the plain list"));
        return std::vector<double>{watch.milliseconds()};
    };
    RegisterPair(label + u'/' + w.db.label(), Iterations, WarmUp, {{label, w.db.label()}}, program, floor);
}

void RegisterPastAdmissionsClick(NurseWindows& w, const QString& label, int linesBefore) {
    const QString prefix = w.db.commonPrefix();
    QStringList earlier;
    // Numbers are padded to seven digits and count down from linesBefore to 1; with 0 there are
    // none.
    for (int i = linesBefore; i > 0; --i) earlier << QStringLiteral("H%1  A%1  2026-01-01  EARLIER LINE").arg(i, 7, 10, QLatin1Char('0'));
    const auto freshLog = [earlier] {
        // The open log window is closed each time, so every click opens the log anew.
        if (frmLog* log = frmLog::current()) log->close();
        Settle();
        if (!earlier.isEmpty()) modPublic::WriteLogLines(earlier, false);
        Settle();
    };
    RegisterTimedPair(
        {label, w.db.label()}, Iterations, WarmUp,
        [&w, prefix, freshLog] {
            w.db.signIn();
            w.main.Form_Initialize();
            w.txtID().setText(prefix);
            freshLog();
        },
        [&w] {
            // The log is looked up at each paint, because the click may create its window.
            PaintWatch log([](QWidget* widget) {
                const frmLog* log = frmLog::current();
                return log && widget == log->txtLog->viewport();
            });
            QTest::mouseClick(&w.button(QStringLiteral("cmdPastAdmissions")), Qt::LeftButton);
            log.wait(QStringLiteral("the past admissions in the log"));
            w.boxes.failOnMessages();
        },
        [&w, earlier] {
            w.plainLog = std::make_unique<QPlainTextEdit>();
            w.plainLog->resize(756, 437);
            // Shown here only when it already has lines; the empty case first shows it inside the
            // timed part.
            if (!earlier.isEmpty()) {
                w.plainLog->setPlainText(earlier.join(u'\n'));
                w.plainLog->show();
            }
            Settle();
        },
        [&w, prefix] {
            QPlainTextEdit& plain = *w.plainLog;
            PaintWatch log([&plain](QWidget* widget) { return widget == plain.viewport(); });
            const QStringList lines = FloorLines(PastAdmissionsThroughFloor(w.db, prefix));
            // A cursor at the document's start puts the new lines above the earlier ones, as the
            // log shows them.
            QTextCursor top(plain.document());
            top.insertText(lines.join(u'\n') + u'\n');
            plain.show();
            log.wait(QStringLiteral("the plain log"));
        });
}

void RegisterEnterOnAdmissionNumber(NurseWindows& w) {
    QLabel* name = w.main.findChild<QLabel*>(QStringLiteral("lblPatient(7)"));
    // Checked once at registration; the timed part compares against this same label.
    if (!name) fail(QStringLiteral("The main window has no patient name"));
    RegisterTimedPair(
        {QStringLiteral("Enter on an admission number to the patient's name shown"), w.db.label()}, Iterations, WarmUp,
        [&w] {
            w.db.signIn();
            w.main.Form_Initialize();
            w.txtID().setText(w.db.admission());
            Settle();
        },
        [&w, name] {
            PaintWatch shown([name](QWidget* widget) { return widget == name; });
            QTest::keyClick(&w.txtID(), Qt::Key_Return);
            shown.wait(QStringLiteral("the patient's name"));
            // A paint of an empty name fails the measurement instead of counting.
            if (name->text().trimmed().isEmpty()) fail(QStringLiteral("No name shown"));
            w.boxes.failOnMessages();
        },
        [&w] {
            // Cleared, so the text set in the timed part changes the label and brings a paint.
            w.plainLabel.clear();
            Settle();
        },
        [&w] {
            PaintWatch shown([&w](QWidget* widget) { return widget == &w.plainLabel; });
            // The key goes to the plain label only so that delivering a keystroke is part of this
            // time too.
            QTest::keyClick(&w.plainLabel, Qt::Key_Return);
            LoadDataThroughFloor(w.db);
            w.plainLabel.setText(w.db.admission());
            shown.wait(QStringLiteral("the plain label"));
        });
}

void RegisterDiagramOpened(NurseWindows& w) {
    RegisterTimedPair(
        {QStringLiteral("Diagram window opened, both views loaded"), w.db.label()}, Iterations, WarmUp,
        [&w] { w.loadAdmission(); },
        [&w] {
            // The seam hands the dialog here in place of its own event loop. It is shown, waited
            // on until a drawing surface inside it is painted, and closed as Rejected.
            ModalSeam::setHandler([](QDialog& window) {
                PaintWatch surface([&window](QWidget* widget) {
                    // widget->window() limits the match to surfaces inside this dialog.
                    return widget->window() == &window && qobject_cast<diagram::DrawingSurface*>(widget);
                });
                window.show();
                surface.wait(QStringLiteral("the diagram"));
                return int(QDialog::Rejected);
            });
            QTest::mouseClick(&w.button(QStringLiteral("cmdAnatomicalDiagram")), Qt::LeftButton);
            ModalSeam::reset();
            w.boxes.failOnMessages();
        },
        [] {},
        [&w] {
            const QImage frontBack = StoredViewThroughFloor(w.db, diagram::kFrontBackFile);
            // The picture is discarded; only the cost of reading and decoding it counts.
            StoredViewThroughFloor(w.db, QStringLiteral("ER_side")); // read and decoded, as the window does
            QDialog window;
            auto* picture = new QLabel(&window);
            picture->setPixmap(QPixmap::fromImage(frontBack));
            picture->resize(frontBack.size());
            window.resize(frontBack.size());
            PaintWatch shown([picture](QWidget* widget) { return widget == picture; });
            window.show();
            shown.wait(QStringLiteral("the plain picture"));
        });
}

void RegisterExaminationReport(NurseWindows& w) {
    const QString plainPdf = w.pdfFolder + QStringLiteral("/plain-examination.pdf");
    // The report header's statement, with :idnum and :filename as its parameters, as run through
    // the floor.
    const QString header = FloorStatement(diagram::ReportHeaderStatement(w.db.connection().dialect()),
                                          {QStringLiteral(":idnum"), QStringLiteral(":filename")});
    RegisterTimedPair(
        {QStringLiteral("Examination-report PDF (front and back view)"), w.db.label()}, PrintoutIterations, WarmUp,
        [&w] {
            w.loadAdmission();
            if (!w.diagram) {
                w.diagram = std::make_unique<diagram::frmAnatomicalDiagram>();
                w.diagram->strIDNum = w.db.admission();
                w.diagram->HospNum = w.db.hospitalNumber();
                w.diagram->PatientName = QStringLiteral("Bench, Patient");
                w.diagram->show();
            }
            RemovePdfs();
            Settle();
            w.boxes.failOnMessages();
        },
        [&w] {
            // A direct click, without QTest's mouse events.
            w.diagram->button(QStringLiteral("cmdPrintFrontBack")).click();
            ExpectPdfs(w.boxes, 1, QStringLiteral("The examination report"));
        },
        [] {},
        [&w, plainPdf, header] {
            const auto rows = w.db.floor().query(
                header, {FloorValue::text(w.db.admission()), FloorValue::text(diagram::kFrontBackFile)}, 1);
            // The plain PDF puts the stored front and back view above the header rows.
            WritePlainPdf(plainPdf, FloorLines(rows), w.frontBack);
            AuditAppendThroughFloor(w.db, QStringLiteral("Printed"), plainPdf);
        });
}

void RegisterAdmissionRecordPrintout(NurseWindows& w) {
    const QString plainPdf = w.pdfFolder + QStringLiteral("/plain-admission-record.pdf");
    const QString preview = QStringLiteral("Print Admission Record to the report preview shown");
    const QString pdf = QStringLiteral("Print in the report preview to the PDF written");
    const auto program = [&w] {
        w.loadAdmission();
        RemovePdfs();
        Settle();
        // -1 means not yet measured; the checks after the click rely on this.
        double shown = -1, printed = -1;
        // Started before the click, so "shown" runs from the click until the preview's page is
        // painted.
        const Stopwatch watch;
        ModalSeam::setHandler([&](QDialog& window) {
            auto* scroll = window.findChild<QScrollArea*>();
            QWidget* page = scroll ? scroll->widget() : nullptr;
            if (!page) fail(QStringLiteral("The preview shows no page"));
            PaintWatch painted([page](QWidget* widget) { return widget == page; });
            window.show();
            painted.wait(QStringLiteral("the admission record's page"));
            // Read inside the handler, before Print is triggered, so the two times do not overlap.
            shown = watch.milliseconds();
            auto* print = window.findChild<QAction*>(QStringLiteral("print"));
            if (!print) fail(QStringLiteral("The preview has no Print"));
            const Stopwatch printing;
            print->trigger();
            printed = printing.milliseconds();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(&w.button(QStringLiteral("cmdPrint(0)")), Qt::LeftButton);
        ModalSeam::reset();
        // Still -1 means the seam never called the handler, so no preview opened.
        if (shown < 0 || printed < 0) fail(QStringLiteral("The report preview did not open"));
        ExpectPdfs(w.boxes, 1, QStringLiteral("The admission record"));
        // Two figures per iteration, in the same order as the two labels registered below.
        return std::vector<double>{shown, printed};
    };
    const auto floor = [&w, plainPdf] {
        const Stopwatch watch;
        // Timed from the data load, as the program's click also loads before the preview.
        LoadDataThroughFloor(w.db);
        QStringList lines;
        for (int i = 0; i < 60; ++i) lines << QStringLiteral("Line %1 of the admission record").arg(i);
        QDialog window;
        window.resize(900, 700);
        auto* scroll = new QScrollArea(&window);
        scroll->resize(window.size());
        auto* page = new QLabel;
        page->setPixmap(QPixmap::fromImage(PlainPage(lines)));
        scroll->setWidget(page);
        PaintWatch painted([page](QWidget* widget) { return widget == page; });
        window.show();
        painted.wait(QStringLiteral("the plain page"));
        const double shown = watch.milliseconds();
        const Stopwatch printing;
        // Timed apart from "shown", just as the program's Print is.
        WritePlainPdf(plainPdf, lines);
        AuditAppendThroughFloor(w.db, QStringLiteral("Printed"), plainPdf);
        return std::vector<double>{shown, printing.milliseconds()};
    };
    RegisterPair(QStringLiteral("Admission-record printout/") + w.db.label(), PrintoutIterations, WarmUp,
                 {{preview, w.db.label()}, {pdf, w.db.label()}}, program, floor);
}

void RegisterVitalsHistoryButton(NurseWindows& w) {
    const QString plainPdf = w.pdfFolder + QStringLiteral("/plain-vital-signs.pdf");
    RegisterTimedPair(
        {QStringLiteral("Vital-signs history button to the grid shown and its PDF written (%1 readings)").arg(w.db.readings()),
         w.db.label()},
        PrintoutIterations, WarmUp,
        [&w] {
            w.loadAdmission();
            RemovePdfs();
            Settle();
        },
        [&w] {
            // Looked up at each iteration; a missing grid fails the measurement rather than
            // crashing it.
            auto* grid = w.main.findChild<QTableView*>(QStringLiteral("grdHist"));
            if (!grid) fail(QStringLiteral("The main window has no history grid"));
            PaintWatch shown([grid](QWidget* widget) { return widget == grid->viewport(); });
            QTest::mouseClick(&w.button(QStringLiteral("cmdVitalsHist")), Qt::LeftButton);
            shown.wait(QStringLiteral("the vital-signs history"));
            // The button both shows the grid and writes the history PDF; both must happen within
            // one iteration.
            ExpectPdfs(w.boxes, 1, QStringLiteral("The vital-signs history"));
        },
        [] {},
        [&w, plainPdf] {
            const QVector<FloorRow> readings = VitalsHistoryThroughFloor(w.db);
            const QStringList lines = FloorLines(readings);
            QTableWidget grid(int(lines.size()), 1);
            for (int i = 0; i < lines.size(); ++i) grid.setItem(i, 0, new QTableWidgetItem(lines.at(i)));
            PaintWatch shown([&grid](QWidget* widget) { return widget == grid.viewport(); });
            grid.show();
            // Written before the wait; nothing is painted until the wait runs the event loop, so
            // this time covers both the PDF and the grid.
            WritePlainPdf(plainPdf, lines, PlainChartPicture(readings));
            AuditAppendThroughFloor(w.db, QStringLiteral("Printed"), plainPdf);
            shown.wait(QStringLiteral("the plain grid"));
        });
}

} // namespace

NurseActionBenchmarks::NurseActionBenchmarks(BenchDatabase& db, MessageBoxCatcher& boxes, const QString& pdfFolder)
    : m_windows(std::make_unique<NurseWindows>(db, boxes, pdfFolder)) {
    NurseWindows& w = *m_windows;
    RegisterSearchKeystroke(w, QStringLiteral("Patient-search keystroke, common last name \"%1\"").arg(db.commonPrefix()),
                            db.commonPrefix());
    RegisterSearchKeystroke(w, QStringLiteral("Patient-search keystroke, rare last name \"%1\"").arg(db.rarePrefix()),
                            db.rarePrefix());
    RegisterSearchKeystroke(w, QStringLiteral("Patient-search keystroke, admission number"), db.admission());
    RegisterPastAdmissionsClick(w, QStringLiteral("Past Admissions to the list shown, empty log"), 0);
    RegisterPastAdmissionsClick(w, QStringLiteral("Past Admissions to the list shown, log of %1 lines").arg(LongLogLines),
                                LongLogLines);
    RegisterEnterOnAdmissionNumber(w);
    RegisterDiagramOpened(w);
    RegisterExaminationReport(w);
    RegisterAdmissionRecordPrintout(w);
    RegisterVitalsHistoryButton(w);
}

// Defined here, where NurseWindows is a complete type, as deleting it through unique_ptr requires.
NurseActionBenchmarks::~NurseActionBenchmarks() = default;

} // namespace ward::bench
