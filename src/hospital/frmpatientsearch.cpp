/*
 * A dialog for finding an admission by name, hospital number or admission number; it keeps the
 * admission number of the row picked. The constructor searches at once on this thread. After that,
 * each edit restarts a single-shot timer, and when typing pauses findInBackground hands the text
 * to BackgroundSearch, whose found and failed signals return to listAdmissions and searchFailed.
 * m_shownText holds the text the list was last filled for. Every answer for a text other than the
 * one now in the box is dropped, so a late answer never replaces a newer list.
 */
#include "hospital/frmpatientsearch.h"

#include "base/datetimetext.h"
#include "db/values.h"
#include "hospital/backgroundsearch.h"
#include "startup/messagebox.h"
#include "startup/screenfit.h"
#include "startup/text.h"
#include "startup/toplevelerror.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ward::hospital {

namespace {
// The order matches the header labels set in the constructor.
enum Column { AdmissionNumber, HospitalNumber, PatientName, AdmissionDate, RoomNumber };

QString patientName(const FoundAdmission& row) {
    QString name = TrimSpaces(row.lastName);
    const QString first = TrimSpaces(row.firstName);
    const QString middle = TrimSpaces(row.middleName);
    // Example: last "Cruz", first "Ana", middle "" gives "Cruz, Ana". With both first and middle
    // empty, only the last name is shown.
    if (!first.isEmpty() || !middle.isEmpty()) name += QStringLiteral(", ") + TrimSpaces(first + u' ' + middle);
    return name;
}

QString dateText(const QVariant& value) {
    const QDateTime when = value.toDateTime();
    // A value that is no date and time is shown as its text, not left blank.
    if (!when.isValid()) return TextOf(value);
    return DateText(when.date());
}
} // namespace

frmPatientSearch::frmPatientSearch(const DbConnection& connection, QWidget* parent)
    : QDialog(parent), txtFind(new QLineEdit(this)), lstAdmissions(new QTreeWidget(this)), tmrFind(new QTimer(this)),
      m_connection(connection), m_background(new BackgroundSearch(connection.opener(), kMaxRows, this)) {
    setObjectName(QStringLiteral("frmPatientSearch"));
    setWindowTitle(QStringLiteral("Find Admission"));
    resize(720, 420);
    KeepOnScreen(*this);

    auto* prompt = new QLabel(QStringLiteral("&Last name, first name, hospital no. or admission no.:"), this);
    prompt->setBuddy(txtFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));

    lstAdmissions->setObjectName(QStringLiteral("lstAdmissions"));
    lstAdmissions->setAccessibleName(QStringLiteral("Admissions found"));
    lstAdmissions->setHeaderLabels({QStringLiteral("Admission No."), QStringLiteral("Hospital No."),
                                    QStringLiteral("Patient"), QStringLiteral("Admitted"), QStringLiteral("Room")});
    lstAdmissions->setRootIsDecorated(false);
    lstAdmissions->setUniformRowHeights(true);
    lstAdmissions->setAllColumnsShowFocus(true);
    lstAdmissions->header()->setSectionResizeMode(PatientName, QHeaderView::Stretch);

    auto* buttons = new QDialogButtonBox(this);
    cmdSelect = buttons->addButton(QStringLiteral("&Select"), QDialogButtonBox::AcceptRole);
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // As the default button, Enter in the text box triggers accepted and so pick().
    cmdSelect->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(txtFind);
    layout->addWidget(lstAdmissions);
    layout->addWidget(buttons);

    // Because the timer is single-shot and restarted on each edit, it fires kTypingPauseMs after
    // the last keystroke.
    tmrFind->setSingleShot(true);
    tmrFind->setInterval(kTypingPauseMs);
    connect(txtFind, &QLineEdit::textChanged, this, &frmPatientSearch::textChanged);
    connect(tmrFind, &QTimer::timeout, this, &frmPatientSearch::findInBackground);
    connect(m_background, &BackgroundSearch::found, this, &frmPatientSearch::listAdmissions);
    connect(m_background, &BackgroundSearch::failed, this, &frmPatientSearch::searchFailed);
    connect(lstAdmissions, &QTreeWidget::itemActivated, this, &frmPatientSearch::pick);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmPatientSearch::pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Fills the list on this thread before the dialog is shown, for the text in the box, which is
    // still empty here.
    Find();
}

QString frmPatientSearch::wanted() const { return TrimSpaces(txtFind->text()); }

// True while the typing pause is timing or a background search has not answered.
bool frmPatientSearch::isSearching() const { return tmrFind->isActive() || m_background->pending().has_value(); }

void frmPatientSearch::Find() {
    // Stopping the timer and cancelling the pending search keeps any older answer from replacing
    // this one.
    tmrFind->stop();
    m_background->cancel();
    const QString text = wanted();
    // The text passed is the one in the box, so listAdmissions accepts it.
    listAdmissions(text, FindAdmissions(m_connection, text, kMaxRows));
}

// The search of a text no longer typed stops now, not when typing pauses: its answer would only be
// thrown away, and the next search would wait for it.
void frmPatientSearch::textChanged() {
    const QString text = wanted();
    const std::optional<QString> running = m_background->pending();
    // A search for the same text keeps running; its answer is still wanted.
    if (running && *running != text) m_background->cancel();
    // Example: the list shows "cruz", the user types "cruzx" and deletes the x. Nothing is pending
    // and the text equals what is shown, so no search starts.
    if (!m_background->pending() && text == m_shownText) {
        tmrFind->stop();
        return;
    }
    tmrFind->start();
}

void frmPatientSearch::findInBackground() {
    const QString text = wanted();
    // Skips a search that is already running for this text, or one whose list is already shown.
    if (m_background->pending() == text || (!m_background->pending() && text == m_shownText)) return;
    m_background->search(text);
}

// The list of the text before is not left standing for the text in the box.
void frmPatientSearch::searchFailed(const QString& text, const Error& error) {
    if (text != wanted()) return;
    // Clearing the shown text makes the next edit or pause search the same text again.
    m_shownText.reset();
    lstAdmissions->clear();
    ShowTopLevelError(error);
}

void frmPatientSearch::listAdmissions(const QString& text, const QVector<FoundAdmission>& admissions) {
    // An answer for a text no longer in the box is dropped.
    if (text != wanted()) return;
    m_shownText = text;
    lstAdmissions->clear();
    for (const FoundAdmission& row : admissions) {
        auto* item = new QTreeWidgetItem(lstAdmissions);
        item->setText(AdmissionNumber, row.admissionNumber);
        item->setText(HospitalNumber, row.hospitalNumber);
        item->setText(PatientName, patientName(row));
        item->setText(AdmissionDate, dateText(row.admitted));
        item->setText(RoomNumber, row.room);
    }
    // The first row is made current so that Enter picks it.
    if (lstAdmissions->topLevelItemCount() > 0) lstAdmissions->setCurrentItem(lstAdmissions->topLevelItem(0));
}

void frmPatientSearch::pick() {
    // Example: the user types and presses Enter before the pause ends. Find searches that text on
    // this thread, and its first row is picked.
    if (isSearching() || wanted() != m_shownText) Find(); // Enter before the list came: pick from what was typed
    const QTreeWidgetItem* item = lstAdmissions->currentItem();
    // No current row when the search found nothing.
    if (!item) {
        MsgBox(QStringLiteral("Choose an admission from the list first."), MsgButtons::Ok, MsgIcon::Information,
               windowTitle());
        return;
    }
    // Only the admission number of the current row is kept.
    m_chosen = item->text(AdmissionNumber);
    accept();
}

} // namespace ward::hospital
