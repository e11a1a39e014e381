#include "admission/frmadmissionrecord.h"
#include "charts/frmvitalsignschart.h"
#include "diagram/frmanatomicaldiagram.h"
#include "hospital/frmpatientsearch.h"
#include "hospital/frmsignin.h"
#include "reports/frmchecklist.h"
#include "reports/frmreportviewer.h"
#include "startup/frmlog.h"
#include "testhospital.h"
#include "testsession.h"

#include <QAccessible>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

using namespace ward;
using namespace ward::test;

using WindowFactory = std::function<std::unique_ptr<QWidget>(TestHospital&)>;
Q_DECLARE_METATYPE(WindowFactory)

namespace {

// What a screen-reader user operates (besides anything that takes the keyboard focus): every such
// control must say what it is.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Canvas:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* control) {
    const QObject* object = control->object();
    return QStringLiteral("%1 %2 (role 0x%3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item"),
             object ? object->objectName() : QString())
        .arg(control->role(), 0, 16);
}

// Walks the accessible tree below `node`; rows and cells of tables and lists are data, not
// controls, so the walk stops at them.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int& controls) {
    if (!node) return;
    const auto* widget = qobject_cast<const QWidget*>(node->object());
    if (isControl(node->role()) || (widget && widget->focusPolicy() != Qt::NoFocus)) {
        ++controls;
        // An access key alone ("E", "1") says nothing: a name has at least two letters. On Linux a
        // list box's name is its value, and the label that points at it names it.
        const QString name = node->text(QAccessible::Name);
        const auto labels = node->relations(QAccessible::Label);
        const QString label = labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
        const auto letters = [](const QString& text) {
            return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
        };
        const bool named = letters(label) >= 2 || (node->role() != QAccessible::ComboBox && letters(name) >= 2);
        if (!named)
            unnamed << describe(node) + QStringLiteral(": no name (\"%1\")").arg(name);
        if (widget && !widget->toolTip().isEmpty() && node->text(QAccessible::Description).isEmpty())
            unnamed << describe(node) + QStringLiteral(": a tooltip but no description");
    }
    const QAccessible::Role role = node->role();
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree) return;
    for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), unnamed, controls);
}

template <class Window, class... Args> WindowFactory make(Args... args) {
    return [=](TestHospital&) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(args...); };
}

} // namespace

// Every window, walked through Qt's accessibility interface as a screen reader sees it.
class tst_AccessibleNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasAName_data();
    void everyControlHasAName();

private:
    QTemporaryDir m_home;
};

void tst_AccessibleNames::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void tst_AccessibleNames::everyControlHasAName_data() {
    QTest::addColumn<WindowFactory>("factory");
    QTest::newRow("admission record") << make<admission::frmAdmissionRecord>();
    QTest::newRow("sign-in") << WindowFactory([](TestHospital&) -> std::unique_ptr<QWidget> {
        return std::make_unique<hospital::frmSignIn>([](const QString&, const QString&) { return false; },
                                                     QStringLiteral("NS"));
    });
    QTest::newRow("patient search") << WindowFactory([](TestHospital& hospital) -> std::unique_ptr<QWidget> {
        return std::make_unique<hospital::frmPatientSearch>(hospital.connection());
    });
    QTest::newRow("log") << WindowFactory([](TestHospital&) { return std::unique_ptr<QWidget>(&frmLog::instance()); });
    QTest::newRow("anatomical diagram") << make<diagram::frmAnatomicalDiagram>();
    QTest::newRow("report viewer") << make<reports::frmReportViewer>();
    QTest::newRow("discharge checklist") << make<reports::frmCheckList>(QStringLiteral("A1001"));
    QTest::newRow("vital-signs chart") << make<charts::frmVitalSignsChart>(
        QVector<charts::VitalSignsReading>{{QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QStringLiteral("120/80"),
                                            QStringLiteral("36.8"), QStringLiteral("72"), QStringLiteral("18"),
                                            QStringLiteral("98"), QStringLiteral("N1001"), false}},
        QStringLiteral("Vital Signs Chart"), QStringLiteral("A1001"));
}

void tst_AccessibleNames::everyControlHasAName() {
    QFETCH(WindowFactory, factory);
    TestHospital hospital(Backend::SQLite, true);
    TestSession session(hospital);
    const std::unique_ptr<QWidget> window = factory(hospital);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList unnamed;
    int controls = 0;
    collectUnnamed(QAccessible::queryAccessibleInterface(window.get()), unnamed, controls);

    QVERIFY2(controls > 0, "the walk found no controls");
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

QTEST_MAIN(tst_AccessibleNames)
#include "tst_accessiblenames.moc"
