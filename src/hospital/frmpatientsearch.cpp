#include "hospital/frmpatientsearch.h"

#include "db/statement.h"
#include "db/values.h"
#include "startup/messagebox.h"
#include "startup/text.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ward::hospital {

namespace {
enum Column { AdmissionNumber, HospitalNumber, PatientName, AdmissionDate, RoomNumber };

QString patientName(const Statement& row) {
    QString name = TrimSpaces(row.text(QStringLiteral("LastName")));
    const QString first = TrimSpaces(row.text(QStringLiteral("FirstName")));
    const QString middle = TrimSpaces(row.text(QStringLiteral("MiddleName")));
    if (!first.isEmpty() || !middle.isEmpty()) name += QStringLiteral(", ") + TrimSpaces(first + u' ' + middle);
    return name;
}

QString dateText(const QVariant& value) {
    const QDateTime when = value.toDateTime();
    if (!when.isValid()) return TextOf(value);
    return QLocale::system().toString(when.date(), QLocale::ShortFormat);
}
} // namespace

frmPatientSearch::frmPatientSearch(const DbConnection& connection, QWidget* parent)
    : QDialog(parent), txtFind(new QLineEdit(this)), lstAdmissions(new QTreeWidget(this)),
      m_connection(connection) {
    setObjectName(QStringLiteral("frmPatientSearch"));
    setWindowTitle(QStringLiteral("Find Admission"));
    resize(720, 420);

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
    cmdSelect->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(txtFind);
    layout->addWidget(lstAdmissions);
    layout->addWidget(buttons);

    connect(txtFind, &QLineEdit::textChanged, this, &frmPatientSearch::Find);
    connect(lstAdmissions, &QTreeWidget::itemActivated, this, &frmPatientSearch::pick);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmPatientSearch::pick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Find();
}

void frmPatientSearch::Find() {
    const DbConnection& db = m_connection;
    const SqlDialect& dialect = db.dialect();
    const QString text = TrimSpaces(txtFind->text());
    QString where = QStringLiteral("a.DischargeDate IS NULL");
    if (!text.isEmpty())
        where = QStringLiteral("(%1 OR %2 OR %3 OR %4)")
                    .arg(dialect.beginsWith(QStringLiteral("m.LastName"), QStringLiteral(":last")),
                         dialect.beginsWith(QStringLiteral("m.FirstName"), QStringLiteral(":first")),
                         dialect.beginsWith(QStringLiteral("a.HospNum"), QStringLiteral(":hospnum")),
                         dialect.beginsWith(QStringLiteral("a.IDNum"), QStringLiteral(":idnum")));
    Statement rows(db, QStringLiteral("SELECT a.IDNum, a.HospNum, a.AdmDate, a.RoomID, m.LastName, m.FirstName,"
                                      " m.MiddleName FROM Patient_Data.tbPatient a"
                                      " LEFT JOIN Patient_Data.tbMaster m ON m.HospNum = a.HospNum"
                                      " WHERE %1 ORDER BY m.LastName, m.FirstName, a.AdmDate DESC %2")
                           .arg(where, dialect.limit(kMaxRows)));
    if (!text.isEmpty()) {
        const QString pattern = LikePrefixPattern(text);
        for (const char* placeholder : {":last", ":first", ":hospnum", ":idnum"})
            rows.bind(QString::fromLatin1(placeholder), pattern);
    }
    rows.exec();

    lstAdmissions->clear();
    while (rows.next()) {
        auto* item = new QTreeWidgetItem(lstAdmissions);
        item->setText(AdmissionNumber, rows.text(QStringLiteral("IDNum")));
        item->setText(HospitalNumber, rows.text(QStringLiteral("HospNum")));
        item->setText(PatientName, patientName(rows));
        item->setText(AdmissionDate, dateText(rows.value(QStringLiteral("AdmDate"))));
        item->setText(RoomNumber, rows.text(QStringLiteral("RoomID")));
    }
    if (lstAdmissions->topLevelItemCount() > 0) lstAdmissions->setCurrentItem(lstAdmissions->topLevelItem(0));
}

void frmPatientSearch::pick() {
    const QTreeWidgetItem* item = lstAdmissions->currentItem();
    if (!item) {
        MsgBox(QStringLiteral("Choose an admission from the list first."), MsgButtons::Ok, MsgIcon::Information,
               windowTitle());
        return;
    }
    m_chosen = item->text(AdmissionNumber);
    accept();
}

} // namespace ward::hospital
