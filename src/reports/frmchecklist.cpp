/*
 * Builds the discharge checklist window at fixed twip positions and sets its marks from one
 * checklist query, run at the end of the constructor. The query row gives four counts, one per
 * item, each read through ChecklistCount. With no row the button stays OK, with every count at
 * least 1 it becomes Print, and otherwise each item shows a cross for 0 and a check for any other
 * count. The two buttons then decide from the button's text alone whether to print.
 */
#include "reports/frmchecklist.h"

#include "base/error.h"
#include "db/statement.h"
#include "db/values.h"
#include "reports/dischargesummary.h"
#include "startup/modpublic.h"
#include "startup/screenfit.h"
#include "startup/text.h"
#include "startup/toplevelerror.h"
#include "startup/twips.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <array>
#include <cmath>

namespace ward::reports {

namespace {

// These are the error numbers ChecklistCount raises for a non-numeric count and for an
// out-of-range count.
constexpr long kTypeMismatch = 13;
constexpr long kOverflow = 6;

// Captions and count columns share indices: caption i is judged by column i.
const std::array<QString, 4> kItemCaptions = {
    QStringLiteral("Final Diagnosis"), QStringLiteral("Course in the Ward"), QStringLiteral("Operation Done"),
    QStringLiteral("Discharge Instructions and Medications")};
const std::array<QString, 4> kCountColumns = {QStringLiteral("FinalDiagnosisCount"), QStringLiteral("CourseCount"),
                                              QStringLiteral("ProceduresCount"), QStringLiteral("Meds")};
// Index 0 and index 1 are the marks Form_Load sets; index 2 is the empty mark every item starts
// with.
const std::array<QString, 3> kMarkFiles = {QStringLiteral(":/reports/mark-check.png"),
                                           QStringLiteral(":/reports/mark-cross.png"),
                                           QStringLiteral(":/reports/mark-empty.png")};

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& twips) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text makes characters such as & and < show as written.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(twips);
    return label;
}

} // namespace

// The widgets live here so the header names none of them; each field matches the object name set
// on its widget.
struct frmCheckList::Controls {
    QLabel* Label5 = nullptr;
    QFrame* Picture1 = nullptr;
    std::array<QLabel*, 4> imgDefault{};
    std::array<QLabel*, 4> itemLabels{};
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdRUn = nullptr;
    std::array<QLabel*, 3> imgCheck{};
};

int ChecklistCount(const QVariant& value) {
    // A NULL count has no text at all, which the ward's IT staff should see as such.
    if (value.isNull()) throw Error(ErrorNumber::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
    // For example, " 7 " gives 7, "2.5" gives 2 and "3.5" gives 4. "40000" raises Overflow, and an
    // empty or non-numeric text raises Type mismatch.
    const QString text = TrimSpaces(TextOf(value));
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number)) throw Error(kTypeMismatch, QStringLiteral("Type mismatch"));
    const double rounded = std::nearbyint(number); // the default rounding mode rounds halves to even
    if (rounded < -32768 || rounded > 32767) throw Error(kOverflow, QStringLiteral("Overflow"));
    return static_cast<int>(rounded);
}

frmCheckList::frmCheckList(const QString& admissionNumberText, QWidget* parent)
    : QDialog(parent), m_controls(std::make_unique<Controls>()), m_admissionText(admissionNumberText) {
    setObjectName(QStringLiteral("frmCheckList"));
    setWindowTitle(QStringLiteral("Checklist "));
    KeepOnScreen(*this);
    // The size is fixed because every control sits at an absolute twip position.
    setFixedSize(TwipsToPixels(6135), TwipsToPixels(3150));
    Controls& c = *m_controls;

    c.Label5 = makeLabel(this, QStringLiteral("Label5"),
                         QStringLiteral("List below are the checklist of entries to be filled-up first in order to "
                                        "print the Clinical Abstract/Discharge Summary."),
                         TwipsRect(120, 60, 5925, 1065));
    c.Label5->setWordWrap(true);
    c.Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    c.Picture1 = new QFrame(this);
    c.Picture1->setObjectName(QStringLiteral("Picture1"));
    c.Picture1->setFrameShape(QFrame::Panel);
    c.Picture1->setFrameShadow(QFrame::Sunken);
    c.Picture1->setGeometry(TwipsRect(30, 1200, 6045, 1335));

    // These three labels are never shown and only hold the marks. They are built before the items
    // because each item copies its starting pixmap from imgCheck[2].
    for (int i = 0; i < 3; ++i) {
        c.imgCheck[i] = new QLabel(this);
        c.imgCheck[i]->setObjectName(QStringLiteral("imgCheck(%1)").arg(i));
        c.imgCheck[i]->setPixmap(QPixmap(kMarkFiles[i]));
        c.imgCheck[i]->setGeometry(TwipsRect(30 + 330 * i, 2580, 315, 255));
        c.imgCheck[i]->hide();
    }
    const std::array<QString, 4> labelNames = {QStringLiteral("Label1"), QStringLiteral("Label2"),
                                               QStringLiteral("Label3"), QStringLiteral("Label4")};
    for (int i = 0; i < 4; ++i) {
        c.imgDefault[i] = new QLabel(c.Picture1);
        c.imgDefault[i]->setObjectName(QStringLiteral("imgDefault(%1)").arg(i));
        c.imgDefault[i]->setPixmap(c.imgCheck[2]->pixmap());
        c.imgDefault[i]->setGeometry(TwipsRect(90, 90 + 270 * i, 315, 255));
        // Rows are 270 twips apart inside Picture1: item 2's mark sits at y 630 and its caption at
        // y 660.
        c.itemLabels[i] = makeLabel(c.Picture1, labelNames[i], kItemCaptions[i], TwipsRect(450, 120 + 270 * i, 5400, 255));
    }

    c.cmdOk = new QPushButton(QStringLiteral("OK"), this);
    c.cmdOk->setObjectName(QStringLiteral("cmdOk"));
    c.cmdOk->setGeometry(TwipsRect(2250, 2640, 1425, 435));
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    c.cmdOk->setDefault(true);
    c.cmdRUn = new QPushButton(this);
    c.cmdRUn->setObjectName(QStringLiteral("cmdRUn"));
    c.cmdRUn->setGeometry(TwipsRect(5640, 840, 375, 255));
    c.cmdRUn->setToolTip(QStringLiteral("Print the discharge summary now"));
    c.cmdRUn->setAccessibleName(QStringLiteral("Print the discharge summary now"));

    // Click handlers run under the program's top-level error handling.
    connect(c.cmdOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { cmdOk_Click(); }); });
    connect(c.cmdRUn, &QPushButton::clicked, this, [this] { RunGuarded([this] { cmdRUn_Click(); }); });

    // Form_Load runs last because it changes the button and marks built above.
    Form_Load();
}

frmCheckList::~frmCheckList() = default;

void frmCheckList::Form_Load() {
    Controls& c = *m_controls;
    const QString admissionNumber = TrimSpaces(m_admissionText);
    DbConnection& connection = modPublic::Connection();
    // The admission number is bound as a value; the dialect supplies the SQL around the
    // placeholder name given.
    Statement checklist(connection, connection.dialect().dischargeChecklist(QStringLiteral(":idnum")));
    checklist.bind(QStringLiteral(":idnum"), admissionNumber).exec();
    // With no checklist row, the button keeps its OK caption and every mark stays empty.
    if (!checklist.next()) {
        c.cmdOk->setText(QStringLiteral("OK"));
        return;
    }
    std::array<int, 4> counts{};
    // A NULL or unreadable count throws here, before any mark has changed.
    for (int item = 0; item < 4; ++item) counts[item] = ChecklistCount(checklist.value(kCountColumns[item]));

    // When all four items are filled in, the marks stay empty and the button becomes Print.
    if (std::all_of(counts.cbegin(), counts.cend(), [](int count) { return count >= 1; })) {
        c.cmdOk->setText(QStringLiteral("Print"));
        return;
    }
    for (int item = 0; item < 4; ++item)
        c.imgDefault[item]->setPixmap(c.imgCheck[counts[item] == 0 ? 1 : 0]->pixmap());
}

void frmCheckList::cmdOk_Click() {
    // The button text is the only record of the checklist result, so this caption must match the
    // one Form_Load sets. If printing throws, accept() is skipped and the window stays open.
    if (m_controls->cmdOk->text() == QLatin1String("Print")) PrintDischargeSummary(m_admissionText);
    accept();
}

void frmCheckList::cmdRUn_Click() { PrintDischargeSummary(m_admissionText); }

} // namespace ward::reports
