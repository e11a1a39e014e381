/*
 * Builds the admission-record window in code, placing each control at fixed twips positions and
 * storing each widget in AdmissionRecordControls under its control name.
 * BuildAdmissionRecordLayout sets the title and font and gets a scrolling client area. It then
 * builds the patient header, the three record tabs, the command column and the bottom boxes, and
 * sets the tab order last, because that chain reads every pointer the builders filled. Small
 * helpers create a widget, give it its object name and geometry, and apply the settings shared by
 * its kind. nameAfter and valueLabel tie boxes to the captions beside them for screen readers, and
 * examGroup returns where the next body-system group starts.
 */
#include "admission/admissionrecordlayout.h"

#include "admission/wrappingbutton.h"
#include "startup/accessibility.h"
#include "startup/screenfit.h"
#include "startup/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <vector>

namespace ward::admission {

namespace {

// Builds a control-array object name: indexed("lblPatient", 13) gives "lblPatient(13)", the form
// used for every array member of the controls struct.
QString indexed(const char* name, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// The new widget is owned by its parent through Qt's parent-child tree, so callers keep only the
// raw pointer and never delete it; the rectangle is given in twips and converted by TwipsRect.
template <class Widget>
Widget* place(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    widget->setGeometry(TwipsRect(left, top, width, height));
    return widget;
}

// Header captions get height 255 and stay on one line. Exam captions get the box height (885, or
// 585 for Rectal) and so wrap, which is how "Abdo- men" breaks at its space.
QLabel* caption(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                int height, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = place<QLabel>(parent, name, left, top, width, height);
    label->setText(text);
    label->setAlignment(alignment);
    label->setWordWrap(height > 300); // captions given room for two lines wrap, like "Abdo- men"
    return label;
}

// A screen reader names a box after the caption beside it: the caption's text without its access
// key marker, and a word the caption breaks over two lines ("Abdo- men") joined again.
void nameAfter(QWidget* box, const QLabel* label) {
    QString name = label->text();
    // "&(?!&)" drops each ampersand not followed by another: "&Admission No." becomes "Admission
    // No.", and "&&" keeps one "&". Removing "- " then joins "Abdo- men" into "Abdomen", while
    // "Head /Neck" is left as it is.
    name.remove(QRegularExpression(QStringLiteral("&(?!&)"))).remove(QStringLiteral("- "));
    box->setAccessibleName(name);
}

// A label that shows data from the database: plain text on light grey with a single border, read
// out with the caption beside it.
QLabel* valueLabel(QWidget* parent, int index, QLabel* captionLabel, int left, int top, int width) {
    // The caption's text is handed over at construction and the caption gets this label as buddy.
    // The caption must therefore exist before its value label, which is why buildHeader creates
    // all captions first. Height 315 matches lineBox, so values line up with the Admission No. box
    // on the same rows.
    auto* label = new CaptionedValueLabel(captionLabel->text(), parent);
    label->setObjectName(indexed("lblPatient", index));
    label->setGeometry(TwipsRect(left, top, width, 315));
    captionLabel->setBuddy(label);
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A QLabel paints its Window colour only with autoFillBackground on; without it the light grey
    // set below would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(224, 224, 224));
    label->setPalette(palette);
    return label;
}

// Multi-line boxes show their vertical scroll bar even when empty. Tab moves focus instead of
// inserting a tab character, so the chain built in setTabOrder passes through them.
QPlainTextEdit* memo(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* box = place<QPlainTextEdit>(parent, name, left, top, width, height);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    return box;
}

// Takes the style's Button colour as the text background. The read-only boxes txtCourseHistory and
// txtLastEdit then look apart from the editable ones, in whatever colours the current style uses.
void greyBackground(QPlainTextEdit* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
}

// A maxLength of 0 or less sets no limit and keeps QLineEdit's default; txtID passes 0, and the
// vital-sign boxes pass their own length constants.
QLineEdit* lineBox(QWidget* parent, const QString& name, int left, int top, int width, int maxLength) {
    auto* box = place<QLineEdit>(parent, name, left, top, width, 315);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height) {
    // Created as a WrappingButton but handed back as a plain QPushButton, so callers use only
    // QPushButton members.
    QPushButton* pushButton = place<WrappingButton>(parent, name, left, top, width, height);
    pushButton->setText(text);
    // Only captions with an access-key marker get an accessible name here, taken from SpokenText.
    // A button without "&", like the icon-only cmdSearch, must have its name set by the caller.
    if (text.contains(u'&'))
        pushButton->setAccessibleName(SpokenText(text));
    // In a dialog, an auto-default button becomes the default while it has focus; turning this off
    // keeps Enter from pressing it.
    pushButton->setAutoDefault(false);
    return pushButton;
}

// Only the position comes from the caller. The width follows the text's size hint, so each box is
// as wide as its phrase, and the height is 240 twips, the same as examGroup's row height.
QCheckBox* check(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->move(TwipsToPixels(left), TwipsToPixels(top));
    box->resize(box->sizeHint().width(), TwipsToPixels(240));
    return box;
}

// One body-system group of the physical-examination tab: caption, text box, and the rows of
// quick-phrase check boxes under it. Returns the twips below the group.
struct PhraseRowItem {
    // Where the new check box pointer is written: an element of one of the struct's check-box
    // arrays, or chkLympNodes.
    QCheckBox** target;
    const char* arrayName; // nullptr for the single lymph-node box
    // Array position used in the object name; the order within a row need not follow it, e.g. the
    // first Head/Neck row places index 1 before index 0.
    int index;
    const char* text;
};

// A column of body-system groups on the physical-examination tab.
struct ExamColumn {
    int left; // of the text boxes
    int boxWidth;
    int captionWidth; // the captions stand left of the boxes
};
// Captions end 15 twips left of their boxes: left column 600 - 540 - 15 = 45, right column 6000 -
// 900 - 15 = 5085. The left boxes span 600 to 4995, so the right captions start clear of them.
constexpr ExamColumn kLeftExamColumn{600, 4395, 540};
constexpr ExamColumn kRightExamColumn{6000, 4455, 900};

// The box pointer is written through the reference before nameAfter, and each phrase's accessible
// name is built from the box's name, so nameAfter must run before the loop. Example: Skin starts
// at onPage(400), its box is 885 high, and one row of 240 follows, so it returns top + 1125.
int examGroup(QWidget* page, const ExamColumn& column, int top, int boxHeight, const char* labelName,
              const QString& labelText, const char* boxName, QPlainTextEdit*& box,
              const std::vector<std::vector<PhraseRowItem>>& rows) {
    constexpr int rowHeight = 240;
    const int left = column.left;
    const QLabel* label = caption(page, QLatin1String(labelName), labelText, left - column.captionWidth - 15,
                                  top, column.captionWidth, boxHeight, Qt::AlignRight | Qt::AlignTop);
    box = memo(page, QLatin1String(boxName), left, top, column.boxWidth, boxHeight);
    nameAfter(box, label);
    int rowTop = top + boxHeight;
    for (const auto& row : rows) {
        // Horizontal placement runs in pixels, because the check boxes' widths come from size
        // hints in pixels. Each box advances x by its width plus a 120-twip gap.
        int x = TwipsToPixels(left);
        for (const PhraseRowItem& item : row) {
            const QString name =
                item.arrayName ? indexed(item.arrayName, item.index) : QStringLiteral("chkLympNodes");
            // Left is passed as 0 because the real x is known only once the box exists; the move
            // below sets it and keeps the y from rowTop.
            QCheckBox* phrase = check(page, name, QLatin1String(item.text), 0, rowTop);
            // Read with its region: "soft" alone does not say whose.
            phrase->setAccessibleName(box->accessibleName() + QStringLiteral(": ") + phrase->text());
            phrase->move(x, phrase->y());
            x += phrase->width() + TwipsToPixels(120);
            *item.target = phrase;
        }
        rowTop += rowHeight;
    }
    // The value is top + boxHeight + 240 per row. Groups without rows (Genitalia, Rectal) return
    // the bottom of their box.
    return rowTop;
}

// Positions on the tabs are relative to the tab control; the pages start below the caption strip.
int onPage(int tabTop) {
    // Takes a position measured from the top of the tab control and gives the position on a page;
    // e.g. the exam groups start at onPage(400).
    return tabTop - kTabStripTwips;
}

void buildHeader(QWidget& window, AdmissionRecordControls& ui) {
    // The header frame spans the same width (10515) and left (60) as the tab control below it.
    auto* frame = place<QGroupBox>(&window, QStringLiteral("Frame1"), 60, -60, 10515, 1635);
    ui.Frame1 = frame;

    // Each caption is 1335 wide and right-aligned, so its text ends just left of its value. Left
    // column: 120 + 1335 = 1455, with values at 1500. Right column: 4200 + 1335 = 5535, with
    // values at 5640.
    auto rowCaption = [&](int index, const QString& text, int left, int top) {
        ui.lblPatient[index] = caption(frame, indexed("lblPatient", index), text, left, top, 1335, 255,
                                       Qt::AlignRight | Qt::AlignTop);
    };
    rowCaption(0, QStringLiteral("&Admission No."), 120, 240);
    rowCaption(1, QStringLiteral("Lastname"), 4200, 240);
    rowCaption(14, QStringLiteral("Hospital No."), 120, 600);
    rowCaption(2, QStringLiteral("Firstname"), 4200, 600);
    rowCaption(5, QStringLiteral("Civil Status"), 120, 960);
    rowCaption(3, QStringLiteral("Middlename"), 4200, 960);
    rowCaption(4, QStringLiteral("Age"), 120, 1320);
    rowCaption(6, QStringLiteral("Room No."), 4200, 1320);
    // Only the Admission No. caption is blue; it labels the one box the user types into, and as
    // its buddy txtID takes the focus from the caption's Alt+A key.
    QPalette blue = ui.lblPatient[0]->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ui.lblPatient[0]->setPalette(blue);

    ui.txtID = lineBox(frame, QStringLiteral("txtID"), 1500, 180, 1275, 0);
    QPalette white = ui.txtID->palette();
    white.setColor(QPalette::Base, Qt::white);
    ui.txtID->setPalette(white);
    ui.lblPatient[0]->setBuddy(ui.txtID);

    // The button has an icon and no text, so button() sets no accessible name; "Search" is set
    // here. The icon takes three quarters of the button's size.
    ui.cmdSearch = button(frame, QStringLiteral("cmdSearch"), QString(), 2820, 120, 435, 435);
    ui.cmdSearch->setIcon(QIcon(QStringLiteral(":/admission/search.svg")));
    ui.cmdSearch->setIconSize(ui.cmdSearch->size() * 3 / 4);
    ui.cmdSearch->setAccessibleName(QStringLiteral("Search"));
    ui.cmdSearch->setToolTip(QStringLiteral("Search for an admission (with the Admission No. box empty)"));

    // Each value label is linked to the caption on its row: captions 1, 14, 2, 5, 3, 4 and 6 go
    // with values 7, 13, 8, 11, 9, 10 and 12. All captions must already exist when these lines
    // run.
    ui.lblPatient[7] = valueLabel(frame, 7, ui.lblPatient[1], 5640, 180, 2955);
    ui.lblPatient[13] = valueLabel(frame, 13, ui.lblPatient[14], 1500, 540, 2535);
    ui.lblPatient[8] = valueLabel(frame, 8, ui.lblPatient[2], 5640, 540, 2955);
    ui.lblPatient[11] = valueLabel(frame, 11, ui.lblPatient[5], 1500, 900, 2535);
    ui.lblPatient[9] = valueLabel(frame, 9, ui.lblPatient[3], 5640, 900, 2955);
    ui.lblPatient[10] = valueLabel(frame, 10, ui.lblPatient[4], 1500, 1260, 2535);
    ui.lblPatient[12] = valueLabel(frame, 12, ui.lblPatient[6], 5640, 1260, 2955);

    ui.cmdPastAdmissions = button(frame, QStringLiteral("cmdPastAdmissions"),
                                  QStringLiteral("Past Admissions"), 9000, 240, 1335, 735);
}

// The frame sits below Brief History, whose box ends at 420... 2220 + 2595 = 4815 on the tab, 45
// twips above the frame's 4860.
void buildVitalSigns(QWidget* page, AdmissionRecordControls& ui) {
    auto* frame = place<QGroupBox>(page, QStringLiteral("Frame2"), 120, onPage(4860), 10155, 1035);
    frame->setTitle(QStringLiteral("Vital Signs"));
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    ui.Frame2 = frame;

    // chkBP starts ticked, so blood pressure starts as two boxes; its meaning is given only in the
    // accessible description.
    ui.chkBP = place<QCheckBox>(frame, QStringLiteral("chkBP"), 120, 270, 240, 255);
    ui.chkBP->setChecked(true);
    ui.chkBP->setAccessibleName(QStringLiteral("Blood pressure in two boxes"));
    ui.chkBP->setAccessibleDescription(
        QStringLiteral("Ticked: systolic and diastolic in two boxes. Not ticked: the blood pressure as free text."));
    // lblLabel52 indexes 1 to 5 are used here, and index 0 is the Brief History caption on the
    // same page.
    const QLabel* bloodPressure = caption(frame, indexed("lblLabel52", 1), QStringLiteral("Blood Pressure"), 360,
                                          270, 1275, 255, Qt::AlignRight);
    ui.txtBloodPressure[0] = lineBox(frame, indexed("txtBloodPressure", 0), 1680, 240, 735, kVitalSignLength);
    nameAfter(ui.txtBloodPressure[0], bloodPressure);
    ui.slashLabel =
        caption(frame, indexed("lblBp", 1), QStringLiteral("/"), 2520, 270, 195, 255, Qt::AlignHCenter);
    ui.txtBloodPressure[1] = lineBox(frame, indexed("txtBloodPressure", 1), 2760, 240, 735, kVitalSignLength);
    // The diastolic box has only the "/" beside it, so it gets its own name rather than one from a
    // caption.
    ui.txtBloodPressure[1]->setAccessibleName(QStringLiteral("Blood Pressure, diastolic"));

    const QLabel* temperature = caption(frame, indexed("lblLabel52", 2), QStringLiteral("Temperature"), 3600, 270,
                                        1095, 255, Qt::AlignRight);
    ui.txtTemperature = lineBox(frame, QStringLiteral("txtTemperature"), 4740, 240, 615, kTemperatureLength);
    nameAfter(ui.txtTemperature, temperature);
    caption(frame, indexed("lblBp", 2), QStringLiteral("ºC"), 5400, 270, 300, 255);

    const QLabel* respiratoryRate = caption(frame, indexed("lblLabel52", 4), QStringLiteral("Respiratory Rate"),
                                            5760, 270, 1335, 255, Qt::AlignRight);
    ui.txtRespiratoryrate =
        lineBox(frame, QStringLiteral("txtRespiratoryrate"), 7140, 240, 495, kVitalSignLength);
    nameAfter(ui.txtRespiratoryrate, respiratoryRate);
    caption(frame, indexed("lblBp", 4), QStringLiteral("/ min."), 7680, 270, 555, 255);

    const QLabel* pulseRate = caption(frame, indexed("lblLabel52", 3), QStringLiteral("Pulse Rate"), 360, 660,
                                      1275, 255, Qt::AlignRight);
    ui.txtPulserate = lineBox(frame, QStringLiteral("txtPulserate"), 1680, 630, 735, kVitalSignLength);
    nameAfter(ui.txtPulserate, pulseRate);
    caption(frame, indexed("lblBp", 3), QStringLiteral("/ min."), 2520, 660, 555, 255);

    const QLabel* o2Sat =
        caption(frame, indexed("lblLabel52", 5), QStringLiteral("O2 Sat"), 3600, 660, 1095, 255, Qt::AlignRight);
    ui.txtO2Sat = lineBox(frame, QStringLiteral("txtO2Sat"), 4740, 630, 615, kVitalSignLength);
    nameAfter(ui.txtO2Sat, o2Sat);

    ui.lblVitalsBy = caption(frame, QStringLiteral("lblVitalsBy"), kVitalsByCaption, 5760, 660, 1335, 255,
                             Qt::AlignRight);
    // Plain text format keeps any text later put in this label from being read as rich text.
    ui.lblVitalsBy->setTextFormat(Qt::PlainText);
    caption(frame, QStringLiteral("Label3"), QStringLiteral("initial vital signs"), 7140, 660, 1455, 255);
    ui.cmdVitalsHist =
        button(frame, QStringLiteral("cmdVitalsHist"), QStringLiteral("history..."), 8700, 240, 1335, 705);

    // The frame's caption is bold; its controls keep the window's normal weight.
    QFont normal = frame->font();
    // Qt children take their parent's font unless given one, so the bold set on the frame would
    // reach every control in it. Clearing bold on a copy keeps the family and size. Only direct
    // children are reset, and every control in this frame is created with the frame as parent.
    normal.setBold(false);
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFont(normal);
}

void buildAdmissionTab(QWidget* page, AdmissionRecordControls& ui) {
    // The captions are 1515 wide at 120 and 495 high, so long captions can wrap; the boxes start
    // at 1740. Tops 420, 1020 and 1620 step by 600 with boxes 585 high, leaving 15 twips between
    // them.
    auto labelled = [&](const char* labelName, const QString& text, const char* boxName, int top,
                        int height) {
        const QLabel* label =
            caption(page, QLatin1String(labelName), text, 120, onPage(top), 1515, 495, Qt::AlignRight | Qt::AlignTop);
        QPlainTextEdit* box = memo(page, QLatin1String(boxName), 1740, onPage(top), 8715, height);
        nameAfter(box, label);
        return box;
    };
    ui.txtADMDiagnosis =
        labelled("lblLabel48", QStringLiteral("Adm. Diagnosis"), "txtADMDiagnosis", 420, 585);
    ui.txtChiefComplaints =
        labelled("lblLabel47", QStringLiteral("Chief Complaint(s)"), "txtChiefComplaints", 1020, 585);
    ui.txtImpression = labelled("lblLabel46", QStringLiteral("Impression"), "txtImpression", 1620, 585);
    ui.txtBriefHistory =
        labelled("lblLabel52(0)", QStringLiteral("Brief History"), "txtBriefHistory", 2220, 2595);
    buildVitalSigns(page, ui);
}

// The short aliases keep the phrase tables below readable; each item still names its own array in
// the object name.
void buildExaminationTab(QWidget* page, AdmissionRecordControls& ui) {
    constexpr int boxHeight = 885;
    auto& s = ui.chkSkin;
    auto& h = ui.chkHeadNeck;
    auto& t = ui.chkThorax;
    auto& a = ui.chkAbdomen;
    auto& e = ui.chkExtremitis;
    auto& n = ui.chkNeuro;

    // Left column heights: Skin ends at T+1125; Head/Neck (two rows) runs T+1130 to T+2495; Thorax
    // (three rows) to T+4105; Abdomen (two rows) to T+5475, where T is onPage(400). Each group
    // starts 5 twips below the previous one.
    int top = onPage(400);
    top = examGroup(page, kLeftExamColumn, top, boxHeight, "lblLabel53", QStringLiteral("Skin"), "txtSkin",
                    ui.txtSkin,
                    {{{&s[0], "chkSkin", 0, "warm"},
                      {&s[1], "chkSkin", 1, "moist"},
                      {&s[2], "chkSkin", 2, "no pallor"},
                      {&s[3], "chkSkin", 3, "no jaundice"}}});
    top = examGroup(page, kLeftExamColumn, top + 5, boxHeight, "lblLabel54", QStringLiteral("Head /Neck"),
                    "txtHeadNeck", ui.txtHeadNeck,
                    {{{&h[1], "chkHeadNeck", 1, "anicteric sclerae"},
                      {&h[0], "chkHeadNeck", 0, "pink palpebral conjunctivae"}},
                     {{&h[3], "chkHeadNeck", 3, "no TPC"},
                      {&h[4], "chkHeadNeck", 4, "no CLAD"},
                      {&h[2], "chkHeadNeck", 2, "no nasal discharge"}}});
    top = examGroup(
        page, kLeftExamColumn, top + 5, boxHeight, "lblLabel55", QStringLiteral("Thorax"), "txtThorax",
        ui.txtThorax,
        {{{&t[0], "chkThorax", 0, "symmetrical chest expansion"}, {&t[1], "chkThorax", 1, "no retractions"}},
         {{&t[4], "chkThorax", 4, "normal rate regular rhythm"},
          {&t[3], "chkThorax", 3, "adynamic precordium"}},
         {{&t[2], "chkThorax", 2, "clear breath sounds"}, {&t[5], "chkThorax", 5, "(-) murmur"}}});
    examGroup(page, kLeftExamColumn, top + 5, boxHeight, "lblLabel56", QStringLiteral("Abdo- men"),
              "txtAbdomen", ui.txtAbdomen,
              {{{&a[0], "chkAbdomen", 0, "flabby"},
                {&a[3], "chkAbdomen", 3, "soft"},
                {&a[1], "chkAbdomen", 1, "normoactive bowel sound"}},
               {{&a[2], "chkAbdomen", 2, "(+) direct tenderness at the lumbar area"}}});

    // The right column restarts at the same top, so Extremities lines up with Skin.
    top = onPage(400);
    top = examGroup(
        page, kRightExamColumn, top, boxHeight, "lblLabel57", QStringLiteral("Extremities"), "txtExtremeties",
        ui.txtExtremeties,
        {{{&e[0], "chkExtremitis", 0, "full and equal pulses"}, {&e[1], "chkExtremitis", 1, "no edema"}},
         {{&e[2], "chkExtremitis", 2, "no gross deformities"}}});
    top = examGroup(page, kRightExamColumn, top + 5, boxHeight, "lblLabel58", QStringLiteral("Lymp Nodes"),
                    "txtLympNodes", ui.txtLympNodes,
                    {{{&ui.chkLympNodes, nullptr, 0, "no cervical lymphadenopathies"}}});
    top = examGroup(page, kRightExamColumn, top + 5, boxHeight, "lblLabel61", QStringLiteral("Neuro Exam"),
                    "txtNeurological", ui.txtNeurological,
                    {{{&n[0], "chkNeuro", 0, "conscious"}, {&n[1], "chkNeuro", 1, "coherent"}}});
    top = examGroup(page, kRightExamColumn, top + 5, boxHeight, "lblLabel59", QStringLiteral("Genitalia"),
                    "txtGenitalia", ui.txtGenitalia, {});
    // Rectal gets a shorter box (585) and a wider gap (45) than the other groups.
    examGroup(page, kRightExamColumn, top + 45, 585, "lblLabel60", QStringLiteral("Rectal"), "txtRectal",
              ui.txtRectal, {});
}

// Two columns, each 5055 wide. The nurse profile box ends at 660 + 4500 = 5160, and the button
// under it starts at 5280 and ends at 5775, the same bottom as the history box (660 + 5115).
void buildCourseTab(QWidget* page, AdmissionRecordControls& ui) {
    const QLabel* nurseProfile =
        caption(page, QStringLiteral("Label1"), QStringLiteral("Nurse Profile"), 120, onPage(420), 5055, 255);
    ui.txtCourseNurse = memo(page, QStringLiteral("txtCourseNurse"), 120, onPage(660), 5055, 4500);
    nameAfter(ui.txtCourseNurse, nurseProfile);
    ui.cmdUpdatePatientHistory =
        button(page, QStringLiteral("cmdUpdatePatientHistory"),
               QStringLiteral("Update Patient History (click Save first) ->"), 120, onPage(5280), 5055, 495);
    ui.cmdUpdatePatientHistory->setToolTip(QStringLiteral("Run this if no data in patient history."));
    const QLabel* patientHistory =
        caption(page, QStringLiteral("Label2"), QStringLiteral("Patient History"), 5340, onPage(420), 5055, 255);
    ui.txtCourseHistory = memo(page, QStringLiteral("txtCourseHistory"), 5340, onPage(660), 5055, 5115);
    nameAfter(ui.txtCourseHistory, patientHistory);
    // Patient History is read-only and grey; it is filled by the button beside it, not by typing.
    ui.txtCourseHistory->setReadOnly(true);
    greyBackground(ui.txtCourseHistory);
}

void buildTabs(QWidget& window, AdmissionRecordControls& ui) {
    ui.SSTab1 = place<QTabWidget>(&window, QStringLiteral("SSTab1"), 60, 1560, 10515, 6015);
    ui.SSTab1->setAccessibleName(QStringLiteral("Record"));
    const char* pageNames[] = {"SSTab1Page0", "SSTab1Page1", "SSTab1Page2"};
    const QString captions[] = {QStringLiteral("Admission Record"), QStringLiteral("Physical Examination"),
                                QStringLiteral("Course in the Ward")};
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        // Pages are created without a parent; addTab gives them to the tab control, which then
        // owns them.
        pages[i] = new QWidget;
        pages[i]->setObjectName(QLatin1String(pageNames[i]));
        ui.SSTab1->addTab(pages[i], captions[i]);
    }
    // The caption strip is set to stretch its tabs across the control's width.
    ui.SSTab1->tabBar()->setExpanding(true);
    // The pages must exist before these builders run, since each one places controls on its page.
    buildAdmissionTab(pages[0], ui);
    buildExaminationTab(pages[1], ui);
    buildCourseTab(pages[2], ui);
}

// The column starts at 10680, right of the header frame and tab control, which end at 60 + 10515 =
// 10575.
void buildCommandColumn(QWidget& window, AdmissionRecordControls& ui) {
    constexpr int left = 10680;
    constexpr int width = 1575;
    ui.cmdOption[1] = button(&window, indexed("cmdOption", 1), QStringLiteral("Exit"), left, 120, width, 495);
    ui.cmdAnatomicalDiagram = button(&window, QStringLiteral("cmdAnatomicalDiagram"),
                                     QStringLiteral("A&natomical Diagram..."), left, 720, width, 615);
    ui.cmdOption[0] =
        button(&window, indexed("cmdOption", 0), QStringLiteral("&Save"), left, 1440, width, 495);
    ui.chkWithPrint = place<QCheckBox>(&window, QStringLiteral("chkWithPrint"), left, 2040, 1455, 255);
    ui.chkWithPrint->setText(QStringLiteral("Save w Print"));
    ui.chkWithPrint->setChecked(true);
    ui.cmdPrint[0] = button(&window, indexed("cmdPrint", 0), QStringLiteral("P&rint &Admission Record"), left,
                            2400, width, 615);
    ui.cmdPrint[1] = button(&window, indexed("cmdPrint", 1), QStringLiteral("Print &Discharge Summary"), left,
                            3120, width, 615);
    ui.cmdOption[2] = button(&window, indexed("cmdOption", 2), QStringLiteral("Close/Next Patient"), left,
                             3960, width, 615);
    // Save and both Print buttons start disabled; Exit, Close/Next Patient, the diagram button and
    // Lock start enabled.
    for (QPushButton* b : {ui.cmdOption[0], ui.cmdPrint[0], ui.cmdPrint[1]})
        b->setEnabled(false);

    const QLabel* lastEdit =
        caption(&window, QStringLiteral("Label4"), QStringLiteral("Last edit by:"), left, 4800, width, 255);
    // Tall enough for the user and a date and time that wrap (the box has no scroll bar); the
    // space down to the grid is free.
    ui.txtLastEdit = place<QPlainTextEdit>(&window, QStringLiteral("txtLastEdit"), left, 5040, width, 855);
    nameAfter(ui.txtLastEdit, lastEdit);
    // txtLastEdit is read-only with no scroll bar, which is why its height of 855 must fit the
    // wrapped text.
    ui.txtLastEdit->setReadOnly(true);
    ui.txtLastEdit->setTabChangesFocus(true);
    ui.txtLastEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    greyBackground(ui.txtLastEdit);

    // In the free space above the grid, and out of the tab order: Ctrl+L locks from anywhere.
    ui.cmdLock = button(&window, QStringLiteral("cmdLock"), QStringLiteral("Lock"), left, 6060, width, 495);
    ui.cmdLock->setFocusPolicy(Qt::NoFocus);
    ui.cmdLock->setToolTip(QStringLiteral("Lock the workstation (Ctrl+L)"));

    ui.grdHist = place<QTableView>(&window, QStringLiteral("grdHist"), left, 6720, width, 2355);
    // The vital-signs history grid cannot be edited in place, and hiding the row header leaves its
    // narrow 1575 width to the columns.
    ui.grdHist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.grdHist->verticalHeader()->setVisible(false);
    ui.grdHist->setAccessibleName(QStringLiteral("Vital signs history"));
}

void buildBottomBoxes(QWidget& window, AdmissionRecordControls& ui) {
    // The bottom captions are stored in lblPatient[15] and [16], though they label boxes rather
    // than show patient data. They start at 7680, below the tab control, which ends at 1560 + 6015
    // = 7575.
    ui.lblPatient[16] =
        caption(&window, indexed("lblPatient", 16), QStringLiteral("Remarks"), 120, 7680, 5115, 255);
    ui.txtRemarks = memo(&window, QStringLiteral("txtRemarks"), 120, 7920, 5115, 1155);
    nameAfter(ui.txtRemarks, ui.lblPatient[16]);
    ui.lblPatient[15] =
        caption(&window, indexed("lblPatient", 15), QStringLiteral("General Survey"), 5400, 7680, 5115, 255);
    ui.txtGeneralSurvey = memo(&window, QStringLiteral("txtGeneralSurvey"), 5400, 7920, 5115, 1155);
    nameAfter(ui.txtGeneralSurvey, ui.lblPatient[15]);
    // In the free strip below the bottom boxes and the grid, so no control moves.
    ui.lblSaveConfirmation =
        caption(&window, QStringLiteral("lblSaveConfirmation"), QString(), 120, 9120, 10440, 255);
    ui.lblSaveConfirmation->setTextFormat(Qt::PlainText);
}

void setTabOrder(const AdmissionRecordControls& ui) {
    // The tab control takes the focus with its strip of captions. Ordering the tab control itself
    // would order it after its own pages' controls, which are its children.
    std::vector<QWidget*> order = {ui.txtID,
                                   ui.cmdSearch,
                                   ui.SSTab1->tabBar(),
                                   ui.txtADMDiagnosis,
                                   ui.txtChiefComplaints,
                                   ui.txtImpression,
                                   ui.txtBriefHistory,
                                   ui.cmdAnatomicalDiagram,
                                   ui.cmdOption[0],
                                   ui.chkBP,
                                   ui.txtBloodPressure[0],
                                   ui.txtBloodPressure[1],
                                   ui.txtTemperature,
                                   ui.txtRespiratoryrate,
                                   ui.txtPulserate,
                                   ui.txtO2Sat,
                                   ui.txtSkin,
                                   ui.txtHeadNeck,
                                   ui.txtThorax,
                                   ui.txtAbdomen,
                                   ui.txtExtremeties,
                                   ui.txtLympNodes,
                                   ui.txtGenitalia,
                                   ui.txtRectal,
                                   ui.txtRemarks,
                                   ui.txtGeneralSurvey,
                                   ui.cmdOption[1],
                                   ui.chkWithPrint,
                                   ui.cmdPrint[0],
                                   ui.cmdPrint[1],
                                   ui.cmdOption[2],
                                   ui.txtNeurological,
                                   ui.txtCourseNurse,
                                   ui.cmdUpdatePatientHistory,
                                   ui.txtCourseHistory};
    order.insert(order.end(), ui.chkSkin.begin(), ui.chkSkin.end());
    // Check boxes after Skin go by column: the first of each remaining group, then the rest of
    // each group in index order.
    order.insert(order.end(), {ui.chkHeadNeck[0], ui.chkThorax[0], ui.chkAbdomen[0], ui.chkExtremitis[0],
                               ui.chkLympNodes, ui.chkNeuro[0]});
    order.insert(order.end(), ui.chkHeadNeck.begin() + 1, ui.chkHeadNeck.end());
    order.insert(order.end(), ui.chkThorax.begin() + 1, ui.chkThorax.end());
    order.insert(order.end(), ui.chkAbdomen.begin() + 1, ui.chkAbdomen.end());
    order.insert(order.end(), ui.chkExtremitis.begin() + 1, ui.chkExtremitis.end());
    order.insert(order.end(),
                 {ui.chkNeuro[1], ui.txtLastEdit, ui.cmdVitalsHist, ui.grdHist, ui.cmdPastAdmissions});
    // The patient's details, row by row, after every control of the form.
    order.insert(order.end(), {ui.lblPatient[7], ui.lblPatient[13], ui.lblPatient[8], ui.lblPatient[11],
                               ui.lblPatient[9], ui.lblPatient[10], ui.lblPatient[12]});
    // Each call places order[i] right after order[i - 1], so the pairs join into one chain; every
    // pointer must be set, which is why this runs after all builders.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace

// Fills every control pointer in ui; until this runs, the struct's members are null.
void BuildAdmissionRecordLayout(QWidget& window, AdmissionRecordControls& ui) {
    window.setWindowTitle(QStringLiteral("Visual TAVELO - Admission Record (History & P.E. Entry)"));
    // The font is set before any control is built, so children inherit it and the check boxes'
    // size-hint widths are measured in it.
    window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The user may make the window larger; the controls keep their places.
    QWidget& client = ScrollingClientArea(window, QSize(TwipsToPixels(12405), TwipsToPixels(9405)), true);
    buildHeader(client, ui);
    buildTabs(client, ui);
    buildCommandColumn(client, ui);
    buildBottomBoxes(client, ui);
    setTabOrder(ui);
}

} // namespace ward::admission
