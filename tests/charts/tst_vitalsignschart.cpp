/*
 * These tests check the vital-signs chart at three levels: BuildChartSeries turning readings into
 * per-sign point series, VitalSignsChartScene drawing those as charts with marker series and
 * shaded plausible ranges, and frmVitalSignsChart showing the scene with hover tooltips and
 * printing it. Most tests feed the same 500 hourly readings from fiveHundredReadings, and the
 * modular pattern of those readings fixes every expected count and point in the data tables. The
 * print test sends PrintService output to a PDF in a temporary folder, then inspects the file with
 * the pdfinfo, pdfimages and pdftotext command-line programs.
 */
#include "base/datetimetext.h"
#include "charts/frmvitalsignschart.h"
#include "charts/vitalsignschartscene.h"
#include "charts/vitalsignseries.h"
#include "startup/printservice.h"
#include "testsession.h"

#include <QAreaSeries>
#include <QApplication>
#include <QHelpEvent>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QLineSeries>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

using namespace ward::charts;

// These declarations let the two types be used as QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(ward::charts::VitalSign)
Q_DECLARE_METATYPE(ward::charts::VitalSignsReading)

namespace {

// Reading i is taken i hours after this time, so reading 301 falls on the fourth morning at 13:00.
const QDateTime kFirstReading(QDate(2026, 12, 1), QTime(0, 0));

// 500 hourly readings, newest first as the history lists them, and one without a time:
//   BP          every 10th "palpable", every 10th empty, every 10th "210/160", else "120/80"
//   Temperature every 5th empty, every 5th "41.1", else "36.8"
//   Pulse       every 4th "irregular", else "72"
//   Respiration every 2nd empty, else "18"
//   O2 Sat      every 10th "91", else "98%"
//   set aside   readings 5, 105, 205, 305 and 405
QVector<VitalSignsReading> fiveHundredReadings() {
    QVector<VitalSignsReading> readings;
    // The loop counts down from 499, so the list runs newest first. The series must still come out
    // oldest first.
    for (int i = 499; i >= 0; --i) {
        const QString bp = i % 10 == 0 ? u"palpable"_qs : i % 10 == 1 ? QString() : i % 10 == 2 ? u"210/160"_qs : u"120/80"_qs;
        const QString temperature = i % 5 == 0 ? QString() : i % 5 == 1 ? u"41.1"_qs : u"36.8"_qs;
        // Employee codes are padded to three digits, so reading 2 is by N002, as the tooltip cases
        // expect.
        readings << VitalSignsReading{kFirstReading.addSecs(3600LL * i), bp, temperature,
                                      i % 4 == 0 ? u"irregular"_qs : u"72"_qs, i % 2 == 0 ? QString() : u"18"_qs,
                                      i % 10 == 3 ? u"91"_qs : u"98%"_qs, u"N%1"_qs.arg(i, 3, 10, QLatin1Char('0')),
                                      i % 100 == 5};
    }
    // The reading without a time is left out of every series. It is why systolic has 400 points
    // and not 401.
    readings << VitalSignsReading{QDateTime(), u"120/80"_qs, u"36.8"_qs, u"72"_qs, u"18"_qs, u"98"_qs, u"N999"_qs, false};
    return readings;
}

struct Counts {
    int points;
    int abnormal;
    int hollow;
};

// The bools are added as 0 or 1, so each counter counts the flagged points.
Counts countsOf(const ChartSeries& series) {
    Counts counts{static_cast<int>(series.points.size()), 0, 0};
    for (const ChartPoint& point : series.points) {
        counts.abnormal += point.abnormal;
        counts.hollow += point.hollow;
    }
    return counts;
}

// This searches every chart in the scene by object name. It returns nullptr when no chart has that
// series, which is how an absent series is detected.
QAbstractSeries* seriesNamed(const VitalSignsChartScene& scene, const QString& name) {
    for (QChart* chart : scene.charts())
        for (QAbstractSeries* series : chart->series())
            if (series->objectName() == name) return series;
    return nullptr;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // If the program takes more than 30 s, the result is empty, and the contains checks on it then
    // fail.
    if (!process.waitForFinished(30000)) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The vital-signs chart: its series, the scene of charts and the window.
class tst_VitalSignsChart : public QObject {
    Q_OBJECT

private slots:
    void seriesOfFiveHundredReadings_data();
    void seriesOfFiveHundredReadings();
    void sceneDrawsEveryKindOfPoint_data();
    void sceneDrawsEveryKindOfPoint();
    void plausibleRangesAreShaded_data();
    void plausibleRangesAreShaded();
    void fewReadings_data();
    void fewReadings();
    void pointerOnAPointDescribesIt_data();
    void pointerOnAPointDescribesIt();
    void windowPrintsTheChartAsOnePicture();
};

void tst_VitalSignsChart::seriesOfFiveHundredReadings_data() {
    QTest::addColumn<VitalSign>("sign");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("abnormal");
    QTest::addColumn<int>("hollow");
    // Of the 500 timed readings, 50 "palpable" and 50 empty blood pressures are dropped, leaving
    // 400. The 50 "210/160" readings are abnormal. The set-aside readings 5, 105, ... all read
    // "120/80", so all 5 stay as hollow points.
    QTest::newRow("systolic: free text and empty left out") << VitalSign::Systolic << 400 << 50 << 5;
    QTest::newRow("diastolic") << VitalSign::Diastolic << 400 << 50 << 5;
    // Every set-aside reading has i % 5 == 0, so its temperature is empty and no hollow point
    // remains. The 100 readings with i % 5 == 1 read 41.1 and are abnormal.
    QTest::newRow("temperature: set-aside readings are empty") << VitalSign::Temperature << 400 << 100 << 0;
    // 125 "irregular" readings are dropped, leaving 375. Each set-aside reading has i % 4 == 1 and
    // reads 72, so 5 hollow points remain.
    QTest::newRow("pulse rate") << VitalSign::PulseRate << 375 << 0 << 5;
    QTest::newRow("respiratory rate") << VitalSign::RespiratoryRate << 250 << 0 << 5;
    // No value is dropped, so all 500 points remain. The 50 readings of "91" are abnormal.
    QTest::newRow("O2 saturation: '98%' is 98") << VitalSign::O2Saturation << 500 << 50 << 5;
}

void tst_VitalSignsChart::seriesOfFiveHundredReadings() {
    QFETCH(VitalSign, sign);
    QFETCH(int, points);
    QFETCH(int, abnormal);
    QFETCH(int, hollow);

    const QVector<ChartSeries> series = BuildChartSeries(fiveHundredReadings());

    QCOMPARE(series.size(), 6);
    const ChartSeries& one = series.at(static_cast<int>(sign));
    QCOMPARE(one.sign, sign);
    const Counts counts = countsOf(one);
    QCOMPARE(counts.points, points);
    QCOMPARE(counts.abnormal, abnormal);
    QCOMPARE(counts.hollow, hollow);
    // Strictly increasing times also show that no two points share a time.
    for (int i = 1; i < one.points.size(); ++i) QVERIFY(one.points[i - 1].taken < one.points[i].taken); // oldest first
    QCOMPARE(one.points.first().taken.date(), kFirstReading.date());
}

void tst_VitalSignsChart::sceneDrawsEveryKindOfPoint_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("hollow");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<qreal>("size");
    const QColor red = AbnormalColour();
    const QColor blue(0x1f, 0x5f, 0xa8);
    QTest::newRow("systolic: every point") << u"Systolic"_qs << 400 << false << blue << 8.0;
    QTest::newRow("systolic abnormal") << u"Systolic abnormal"_qs << 50 << false << red << 11.0;
    QTest::newRow("systolic set aside") << u"Systolic set aside"_qs << 5 << true << blue << 8.0;
    QTest::newRow("temperature abnormal") << u"Temperature abnormal"_qs << 100 << false << red << 11.0;
    QTest::newRow("O2 sat abnormal") << u"O2 Sat abnormal"_qs << 50 << false << red << 11.0;
    // O2 Sat uses its own colour, different from the blue of the systolic set-aside points.
    QTest::newRow("O2 sat set aside") << u"O2 Sat set aside"_qs << 5 << true << QColor(0x39, 0x49, 0xab) << 8.0;
    // Every set-aside systolic reading is normal, so this series must not exist at all.
    QTest::newRow("nothing set aside is abnormal") << u"Systolic set aside abnormal"_qs << 0 << true << red << 11.0;
}

// Each kind of point is a series drawn with a marker picture: a disc, or a white disc in a ring.
void tst_VitalSignsChart::sceneDrawsEveryKindOfPoint() {
    QFETCH(QString, series);
    QFETCH(int, points);
    QFETCH(bool, hollow);
    QFETCH(QColor, colour);
    QFETCH(qreal, size);

    VitalSignsChartScene scene(fiveHundredReadings());

    // The six series from BuildChartSeries are drawn in five charts.
    QCOMPARE(scene.charts().size(), 5);
    auto* drawn = qobject_cast<QXYSeries*>(seriesNamed(scene, series));
    if (points == 0) {
        QVERIFY(!drawn);
        return;
    }
    QVERIFY(drawn);
    QCOMPARE(drawn->count(), points);
    QCOMPARE(drawn->markerSize(), size);
    // The marker picture is as many pixels wide as the marker size. Column 1 falls in the outer
    // ring, and the middle pixel (4 of 8, or 5 of 11) shows whether the centre is filled white.
    const QImage marker = drawn->lightMarker();
    QCOMPARE(marker.size(), QSize(static_cast<int>(size), static_cast<int>(size)));
    const int middle = marker.height() / 2;
    QCOMPARE(marker.pixelColor(1, middle), colour);
    QCOMPARE(marker.pixelColor(middle, middle), hollow ? QColor(Qt::white) : colour);
}

void tst_VitalSignsChart::plausibleRangesAreShaded_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("systolic") << u"Systolic range"_qs << 70.0 << 200.0;
    QTest::newRow("diastolic") << u"Diastolic range"_qs << 50.0 << 150.0;
    QTest::newRow("temperature") << u"Temperature range"_qs << 35.0 << 41.0;
    QTest::newRow("pulse") << u"Pulse Rate range"_qs << 50.0 << 110.0;
    // A bound of -1 here means the band reaches to the matching end of the value axis. Both bounds
    // are then checked against that axis.
    QTest::newRow("respiration: from the axis up to 100") << u"Respiratory Rate range"_qs << -1.0 << 100.0;
    QTest::newRow("O2 sat: from 92 to the axis") << u"O2 Sat range"_qs << 92.0 << -1.0;
}

// A negative bound in the table stands for the value axis's end.
void tst_VitalSignsChart::plausibleRangesAreShaded() {
    QFETCH(QString, name);
    QFETCH(double, low);
    QFETCH(double, high);
    VitalSignsChartScene scene(fiveHundredReadings());

    auto* band = qobject_cast<QAreaSeries*>(seriesNamed(scene, name));
    QVERIFY(band);
    QVERIFY(band->lowerSeries());
    // The band has exactly one value axis. Its time axis is left out by the cast.
    const QList<QValueAxis*> axes = [&] {
        QList<QValueAxis*> found;
        for (QAbstractAxis* axis : band->attachedAxes())
            if (auto* values = qobject_cast<QValueAxis*>(axis)) found << values;
        return found;
    }();
    QCOMPARE(axes.size(), 1);
    // Each edge of the band is read from the first point of its series.
    const double bandLow = band->lowerSeries()->at(0).y();
    const double bandHigh = band->upperSeries()->at(0).y();
    QCOMPARE(bandLow, low < 0 ? axes.first()->min() : low);
    QCOMPARE(bandHigh, high < 0 ? axes.first()->max() : high);
    QVERIFY(axes.first()->min() <= bandLow && axes.first()->max() >= bandHigh);
}

void tst_VitalSignsChart::fewReadings_data() {
    QTest::addColumn<QVector<VitalSignsReading>>("readings");
    QTest::addColumn<int>("charts");
    QTest::addColumn<int>("systolicPoints");
    QTest::newRow("none") << QVector<VitalSignsReading>{} << 0 << 0;
    QTest::newRow("only one without a time")
        << QVector<VitalSignsReading>{{QDateTime(), u"120/80"_qs, {}, {}, {}, {}, u"N1"_qs, false}} << 0 << 0;
    QTest::newRow("one") << QVector<VitalSignsReading>{{kFirstReading, u"120/80"_qs, {}, {}, {}, {}, u"N1"_qs, false}} << 5 << 1;
    // Even with no numeric values, a timed reading still gets all five charts, just with an empty
    // systolic line.
    QTest::newRow("one, all free text")
        << QVector<VitalSignsReading>{{kFirstReading, u"palpable"_qs, u"afebrile"_qs, {}, {}, u"RA"_qs, u"N1"_qs, false}}
        << 5 << 0;
}

void tst_VitalSignsChart::fewReadings() {
    QFETCH(QVector<VitalSignsReading>, readings);
    QFETCH(int, charts);
    QFETCH(int, systolicPoints);

    VitalSignsChartScene scene(readings);
    // The scene is laid out to a fixed size before its items are inspected.
    scene.layoutTo(QSizeF(800, 600));

    QCOMPARE(scene.charts().size(), charts);
    QCOMPARE(scene.hasReadings(), charts > 0);
    if (charts == 0) {
        QStringList texts;
        for (QGraphicsItem* item : scene.items())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << text->text();
        // With no charts, the scene's only text item is this message.
        QCOMPARE(texts, QStringList{u"There are no vital-signs readings for this admission."_qs});
        return;
    }
    auto* line = qobject_cast<QLineSeries*>(seriesNamed(scene, u"Systolic"_qs));
    QVERIFY(line);
    QCOMPARE(line->count(), systolicPoints);
    // One reading still gets a time axis that spans some time around it.
    auto* time = qobject_cast<QDateTimeAxis*>(line->attachedAxes().first());
    QVERIFY(time);
    QVERIFY(time->min() < kFirstReading && time->max() > kFirstReading);
}

void tst_VitalSignsChart::pointerOnAPointDescribesIt_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("reading");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("description");
    const auto when = [](int reading) {
        return ward::DateTimeText(kFirstReading.addSecs(3600LL * reading));
    };
    // Reading 2 has i % 10 == 2, so it reads 210/160, which is outside both blood-pressure ranges.
    QTest::newRow("abnormal systolic") << u"Systolic"_qs << 2 << 210.0
                                       << u"Systolic: 210 mmHg\n%1\nby N002\noutside 70–200"_qs.arg(when(2));
    QTest::newRow("diastolic of the same reading")
        << u"Diastolic"_qs << 2 << 160.0 << u"Diastolic: 160 mmHg\n%1\nby N002\noutside 50–150"_qs.arg(when(2));
    // Reading 301 has i % 5 == 1, so its temperature is 41.1, just above the 41 limit.
    QTest::newRow("abnormal temperature")
        << u"Temperature"_qs << 301 << 41.1 << u"Temperature: 41.1 °C\n%1\nby N301\noutside 35–41"_qs.arg(when(301));
    // Reading 105 is set aside and reads 72. Its pulse neighbours at 103 and 106 are close in
    // time, so the point under the pointer must be chosen correctly.
    QTest::newRow("set-aside pulse between close neighbours")
        << u"Pulse Rate"_qs << 105 << 72.0 << u"Pulse Rate: 72 / min.\n%1\nby N105\nset aside"_qs.arg(when(105));
    // Reading 5's systolic value is 120, so the position at 260 has no point and gives no
    // description.
    QTest::newRow("no point there") << u"Systolic"_qs << 5 << 260.0 << QString();
}

// The pointer resting on a point shows its description as a tooltip, and it stays up when the
// tooltip delay passes; moving off the point hides it.
void tst_VitalSignsChart::pointerOnAPointDescribesIt() {
    QFETCH(QString, line);
    QFETCH(int, reading);
    QFETCH(double, value);
    QFETCH(QString, description);
    frmVitalSignsChart window(fiveHundredReadings(), u"Vital Signs Chart"_qs, u"A1001"_qs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* series = qobject_cast<QLineSeries*>(seriesNamed(window.scene(), line));
    QVERIFY(series);
    QChart* chart = series->chart();
    // The time axis uses milliseconds since the epoch as its x values.
    const QPointF at(static_cast<qreal>(kFirstReading.addSecs(3600LL * reading).toMSecsSinceEpoch()), value);
    QWidget* viewport = window.chartView->viewport();
    // The value is mapped in three steps, from chart position to scene to view, giving the
    // viewport pixel over the point.
    const QPoint onPoint = window.chartView->mapFromScene(chart->mapToScene(chart->mapToPosition(at, series)));
    const QPoint away = onPoint + QPoint(0, -40);

    // The pointer first moves away, so the move onto the point is a real change that the scene
    // reacts to.
    QTest::mouseMove(viewport, away);
    QTest::mouseMove(viewport, onPoint);

    QTRY_COMPARE(window.scene().hoveredPoint(), description);
    if (description.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), description);
    // What the pointer resting on the view sends once the tooltip delay has passed. A tooltip
    // told to go disappears 300 ms later, so the check waits longer than that.
    QHelpEvent resting(QEvent::ToolTip, onPoint, viewport->mapToGlobal(onPoint));
    QApplication::sendEvent(viewport, &resting);
    QTest::qWait(500);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), description);

    QTest::mouseMove(viewport, away);
    // Moving off the point clears the hovered description at once. Only the hiding of the tooltip
    // is waited for.
    QCOMPARE(window.scene().hoveredPoint(), QString());
    QTRY_VERIFY(!QToolTip::isVisible());
}

// Print in the window writes one page: the title and the charts as one picture.
void tst_VitalSignsChart::windowPrintsTheChartAsOnePicture() {
    QTemporaryDir documents;
    // Output is forced to PDF in a temporary folder, and the list of written files is cleared
    // first, so exactly one file is expected.
    ward::PrintService::setForcePdf(true);
    ward::PrintService::setPdfFolder(documents.path());
    ward::PrintService::clearWrittenFiles();
    // The message box is scripted, so the test is not blocked, and its notices are recorded so
    // they can be counted below.
    ward::test::ScriptedMessageBoxes boxes;
    frmVitalSignsChart window(fiveHundredReadings(), u"Vital Signs Chart. Dela Cruz, Juan  H5001 Adm#A1001"_qs,
                              u"A1001"_qs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.cmdPrint, Qt::LeftButton);

    QCOMPARE(ward::PrintService::writtenFiles().size(), 1);
    const QString pdf = ward::PrintService::writtenFiles().first();
    QVERIFY2(pdf.contains(u"A1001"_qs), qPrintable(pdf));
    QCOMPARE(boxes.notices().size(), 1); // the nurse is told where the PDF went
    QVERIFY(run(u"pdfinfo"_qs, {pdf}).contains(QRegularExpression(u"Pages:\\s+1\\n"_qs)));
    const QStringList images = run(u"pdfimages"_qs, {u"-list"_qs, pdf}).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(images.size(), 3); // two header lines, one picture
    QVERIFY(run(u"pdftotext"_qs, {pdf, u"-"_qs}).contains(u"Vital Signs Chart. Dela Cruz, Juan"_qs));
    // These settings are static, so they are reset here for the tests that follow.
    ward::PrintService::setForcePdf(false);
    ward::PrintService::setPdfFolder(QString());
}

QTEST_MAIN(tst_VitalSignsChart)
#include "tst_vitalsignschart.moc"
