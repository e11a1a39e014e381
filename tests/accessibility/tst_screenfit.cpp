// Every window on a small screen with large fonts: 1280 x 800 pixels at 144 dots to the inch, as
// QT_FONT_DPI=144 gives on X11 (the offscreen screen the test is registered with, see
// CMakeLists.txt). Qt draws such a screen at 1.5 device pixels to each pixel of the layout.
#include "diagram/frmanatomicaldiagram.h"
#include "startup/twips.h"
#include "testhospital.h"
#include "testsession.h"
#include "wardwindows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace ward;
using namespace ward::test;

using WindowFactory = std::function<std::unique_ptr<QWidget>(TestHospital&)>;
Q_DECLARE_METATYPE(WindowFactory)

namespace {

// Where `widget` shows inside its window, once every scroll area around it has scrolled to it;
// clipped by those scroll areas.
QRect shownArea(QWidget& widget, QWidget& window) {
    for (QWidget* parent = widget.parentWidget(); parent && parent != &window; parent = parent->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) scroll->ensureWidgetVisible(&widget, 0, 0);
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (QWidget* parent = widget.parentWidget(); parent && parent != &window; parent = parent->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            const QWidget* viewport = scroll->viewport();
            shown &= QRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        }
    return shown;
}

} // namespace

class tst_ScreenFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void diagramPatientLineKeepsTheNumbers();

private:
    QTemporaryDir m_home;
};

void tst_ScreenFit::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    // Otherwise this test checks nothing it claims to.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(qRound(TwipsToPixels(1440) * screen->devicePixelRatio()), 144);
    QCOMPARE(screen->geometry().size() * screen->devicePixelRatio(), QSize(1280, 800));
}

void tst_ScreenFit::everyWindowFitsTheScreen_data() {
    QTest::addColumn<WindowFactory>("factory");
    for (const WardWindow& window : WardWindows()) QTest::newRow(window.name) << WindowFactory(window.make);
}

void tst_ScreenFit::everyWindowFitsTheScreen() {
    QFETCH(WindowFactory, factory);
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    const std::unique_ptr<QWidget> window = factory(hospital);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));

    // A layout as wide as the screen allows needs no scrolling sideways.
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("clientArea"))) {
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.get());
        const int decoration = window->frameGeometry().width() - window->width();
        if (scroll->widget()->width() + bar + decoration <= available.width())
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    // Buttons are seen whole; larger controls (a drawing surface, a long text box) at least in part,
    // scrolled to as the Tab key scrolls to them.
    int controls = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // Keyboard-only buttons (the diagram's Alt+1 .. Alt+8) are meant to be out of sight.
        if (!control->isVisibleTo(window.get()) || control->focusPolicy() == Qt::NoFocus) continue;
        ++controls;
        const QRect shown = shownArea(*control, *window);
        const bool whole = shown.size() == control->size();
        QVERIFY2(window->rect().contains(shown) && !shown.isEmpty() && (whole || !qobject_cast<QAbstractButton*>(control)),
                 qPrintable(control->objectName() + u" is not on screen"_qs));
    }
    QVERIFY(controls > 0);
}

// At 144 dots to the inch the patient line of the diagram has no room for everything: the name
// gives way, the hospital and admission numbers stay whole, the tooltip has it all.
void tst_ScreenFit::diagramPatientLineKeepsTheNumbers() {
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    ScriptedMessageBoxes boxes;
    diagram::frmAnatomicalDiagram window;
    window.strIDNum = QStringLiteral("1200013");
    window.HospNum = QStringLiteral("0004242");
    window.PatientName = QStringLiteral("Dela Cruz-Villanueva, Maria Concepcion Esperanza Santos");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QLabel& line = window.lblPatientName();
    QVERIFY2(line.text().endsWith(QStringLiteral("… - Hosp. No. 0004242 - Adm. No. 1200013")), qPrintable(line.text()));
    QVERIFY2(line.text().startsWith(QStringLiteral("Dela")), qPrintable(line.text()));
    QVERIFY(line.fontMetrics().horizontalAdvance(line.text()) <= line.width());
    QCOMPARE(line.toolTip(), QStringLiteral("Dela Cruz-Villanueva, Maria Concepcion Esperanza Santos - Hospital No. "
                                            "0004242 - Admission No. 1200013"));
    QCOMPARE(line.accessibleName(), line.toolTip());
}

QTEST_MAIN(tst_ScreenFit)
#include "tst_screenfit.moc"
