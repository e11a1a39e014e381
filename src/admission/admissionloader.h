#pragma once

#include "admission/admissionrecordcontrols.h"
#include "admission/storedsections.h"

#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace ward::admission {

// Fills the admission-record window with the admission in txtID: the header from the patient
// search, then the patient history, the nurse profile and the initial vital signs.
// Every step runs under one rule: a failure shows "LoadData " and its description, and the next
// step runs, so the window reaches the loaded state even when some data could not be shown.
// A failed call of the admission check itself ends loading, so the header never shows an
// admission other than the one asked for.
// What was read is kept in `loaded`, for the next save to compare with.
class AdmissionLoader {
public:
    AdmissionLoader(AdmissionRecordControls& ui, LoadedAdmission& loaded);
    // False when no admission was accepted; the window is then left as it was.
    bool LoadData();

private:
    // The first row of one query. When the query could not run, every read of the row fails.
    class FirstRow {
    public:
        bool found() const { return m_failed || m_record.has_value(); }
        QString text(const QString& column) const;
        QVariant value(const QString& column) const;
        void read(const QString& sql, const QString& admissionNumber);
        StoredRow stored() const { return m_record ? StoredRow(*m_record) : StoredRow(); }

    private:
        std::optional<QSqlRecord> m_record;
        bool m_failed = false;
    };

    void step(const std::function<void()>& action);
    bool admissionAccepted();
    void forgetPreviousAdmission();
    void showHeader();
    void showPatientHistory();
    void showNurseProfile();
    void showVitalSigns();
    void enterLoadedState();
    FirstRow readSection(RecordSection section, const QString& admissionNumber);

    AdmissionRecordControls& ui;
    LoadedAdmission& m_loaded;
};

// TransDate as the workstation shows a date and time (the system's short form); "" for NULL.
QString DateTimeText(const QVariant& value);

} // namespace ward::admission
