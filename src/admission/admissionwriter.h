#pragma once

#include "admission/recordmerge.h"
#include "admission/saveconflict.h"
#include "admission/storedsections.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace ward {
class DbConnection;
class RecordSet;
} // namespace ward

namespace ward::admission {

// What one save of the admission-record window asks for, taken from the window: per field the
// window's value (as stored), whether the nurse changed the box since the load, and the value
// loaded then (as ComparableText).
struct SaveRequest {
    struct Entry {
        QString mine;
        bool changed = false;
        QString base;
    };
    QString admissionNumber; // the rows' key, as the window holds it
    QString employeeCode;
    QString hospitalNumber;
    std::array<Entry, kRecordFieldCount> fields;
    QString saveToken; // written with the save, to learn later whether it was committed
};

struct SaveOutcome {
    QList<OtherChange> keptTheirs;  // boxes only another workstation changed: their values stay
    bool vitalsRewritten = false;   // the existing initial reading was changed (a new one was not)
    QString hospitalNumberWarning;  // to show now that the transaction is closed; empty for none
    bool landedBeforeLoss = false;  // committed, though the connection broke before the server said so
};

// Writes one save of an admission in one transaction, box by box: under a lock on the admission
// (taken before any row is read, so that no other save reads or writes it in between) the stored
// rows are compared with what the window loaded, and each column gets the nurse's value only when
// she changed the box and nobody else did. A box both changed to different values is a
// SaveConflict, thrown before anything is written. An initial reading is added only when the nurse
// changed a vital sign and the admission has none. Database failures throw ward::Error and roll
// everything back.
class AdmissionWriter {
public:
    AdmissionWriter(const DbConnection& connection, SaveRequest request);
    SaveOutcome write();
    // What the last write() decided, also when its COMMIT then failed.
    const SaveOutcome& outcome() const { return m_outcome; }
    // Whether the last write() got as far as opening its transaction on the server.
    bool transactionBegun() const { return m_transactionBegun; }

    // A seam for tests that make saves overlap: called, with the step's name, at each step of the
    // transaction while it and its locks are held ("locked", "compared", "vital signs",
    // "nurse profile", "patient history", "commit"). May be called from any thread.
    using StepObserver = std::function<void(const char* step)>;
    static void observeSteps(StepObserver observer);

private:
    void decide(const std::array<RecordSet*, 3>& rows);
    void writeVitalSigns(RecordSet& vitals);
    void insertVitalSigns(const QString& table);
    void writeNurseProfile(RecordSet& profile);
    void writePatientHistory(RecordSet& history);
    // Assigns the nurse's values of the section's fields: all of them to a new row, otherwise those
    // to write. True when anything was assigned.
    bool assignFields(RecordSet& rows, RecordSection section);
    void noteWritten(const QString& table, const QStringList& columns);

    const DbConnection& m_connection;
    SaveRequest m_request;
    std::array<FieldMerge, kRecordFieldCount> m_merges{};
    SaveOutcome m_outcome;
    bool m_transactionBegun = false;
    QStringList m_written; // table(columns) for the audit row, never the text itself
};

} // namespace ward::admission
