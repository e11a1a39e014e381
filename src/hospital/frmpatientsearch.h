#pragma once

#include "db/connection.h"
#include "hospital/patientsearchquery.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace ward::hospital {

class BackgroundSearch;

// The patient-search window: finds admissions by the beginning of the patient's last or first
// name, the hospital number or the admission number, newest first. The search runs once typing
// pauses (tmrFind), on a thread of its own, so that keys are taken while it runs; a key that
// changes the text calls off the search of the text before, and a list is shown only for the text
// in the box. Enter or a double-click picks the admission.
class frmPatientSearch : public QDialog {
    Q_OBJECT
public:
    explicit frmPatientSearch(const DbConnection& connection, QWidget* parent = nullptr);

    // The admission number picked, once the window was accepted.
    QString chosenAdmission() const { return m_chosen; }

    QLineEdit* txtFind;
    QTreeWidget* lstAdmissions;
    QPushButton* cmdSelect;
    QPushButton* cmdCancel;
    QTimer* tmrFind;

    // Lists the admissions matching the text of txtFind (the admissions still in the ward when it
    // is empty) at once, on the session's connection.
    void Find();
    // Whether the list still waits for the text in the box: typing has not paused yet, or the
    // search runs.
    bool isSearching() const;
    BackgroundSearch& backgroundSearch() const { return *m_background; }

    static constexpr int kMaxRows = 200;
    // Keys closer together than this are typed as one (a scanner, a paste, a held key); a nurse's
    // keys are further apart, and each starts its search.
    static constexpr int kTypingPauseMs = 20;

private:
    void textChanged();
    void findInBackground();
    void listAdmissions(const QString& text, const QVector<FoundAdmission>& admissions);
    void searchFailed(const QString& text, const Error& error);
    void pick();
    QString wanted() const;

    const DbConnection& m_connection;
    BackgroundSearch* m_background;
    std::optional<QString> m_shownText; // the text whose admissions are listed
    QString m_chosen;
};

} // namespace ward::hospital
