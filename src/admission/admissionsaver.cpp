/*
 * Turns the window's boxes into a SaveRequest and writes it through AdmissionWriter inside
 * RunBusyAwareWrite, settling first any earlier save whose commit was never confirmed. The pending
 * save lives in a std::optional<UnconfirmedSave> owned by the caller and held here by reference,
 * so it outlives one AdmissionSaver and is checked by the next save() before anything is written
 * again. When a write loses its connection after its transaction began, the save token decides
 * whether the outcome is returned as landed or an error is thrown. When even that check fails, the
 * save stays pending.
 */
#include "admission/admissionsaver.h"

#include "admission/busywrite.h"
#include "admission/savetoken.h"
#include "base/error.h"
#include "db/connection.h"

#include <QLabel>
#include <QLineEdit>

namespace ward::admission {

namespace {

// Keeps the ConnectionLost number that callers test for, while the text carries the driver's own
// description of why the check failed.
Error UnconfirmedError(const Error& failure) {
    return Error(ErrorNumber::ConnectionLost,
                 QStringLiteral(
                     "The connection to the hospital database was lost while saving, and whether the save "
                     "reached the database cannot be found out yet (%1). Your entries are still here; press "
                     "Save again when the database can be reached: the program first finds out whether "
                     "this save landed, and stores nothing twice.")
                     .arg(failure.description()));
}

} // namespace

SaveRequest RequestFromWindow(const AdmissionRecordControls& ui, const LoadedAdmission& loaded,
                              const QString& employeeCode) {
    SaveRequest request;
    request.admissionNumber = ui.txtID->text();
    request.employeeCode = employeeCode;
    request.hospitalNumber = ui.lblPatient[13]->text();
    for (int i = 0; i < kRecordFieldCount; ++i) {
        SaveRequest::Entry& entry = request.fields[i];
        entry.mine = WindowFieldText(ui, i);
        // The box's state is compared with what the load showed, so a box edited and then set back
        // to that state is not marked changed.
        entry.changed = WindowFieldState(ui, i) != loaded.field(i).shown;
        entry.base = loaded.field(i).base;
    }
    return request;
}

AdmissionSaver::AdmissionSaver(const AdmissionRecordControls& controls, DbConnection& connection,
                               QString employeeCode, const LoadedAdmission& loaded,
                               std::optional<UnconfirmedSave>& unconfirmed)
    : ui(controls), m_connection(connection), m_employeeCode(std::move(employeeCode)), m_loaded(loaded),
      m_unconfirmed(unconfirmed) {}

SaveOutcome AdmissionSaver::save() {
    SaveRequest request = RequestFromWindow(ui, m_loaded, m_employeeCode);
    // A pending save belongs to one admission: once a different admission number is saved, it is
    // dropped without asking and the new request is written as usual.
    if (m_unconfirmed && m_unconfirmed->request.admissionNumber != request.admissionNumber)
        m_unconfirmed.reset();
    if (!m_unconfirmed)
        return write(std::move(request));

    // Copied because unconfirmedLanded() resets m_unconfirmed.
    const UnconfirmedSave earlier = *m_unconfirmed;
    // Did not land: the current request already holds every change since the load and is written
    // whole. If the question itself throws, nothing is written and the pending save is kept.
    if (!unconfirmedLanded())
        return write(std::move(request));
    // The earlier save is stored: what it wrote is now the base to compare with, and only what the
    // nurse changed since is saved.
    bool changedSince = false;
    for (int i = 0; i < kRecordFieldCount; ++i) {
        const SaveRequest::Entry& saved = earlier.request.fields[i];
        SaveRequest::Entry& entry = request.fields[i];
        // Example: the lost save wrote Temperature "38" and the box still shows "38". The base
        // becomes "38" and changed turns false, so the merge no longer sees the nurse's own landed
        // value as someone else's. Fields the earlier save left alone keep the load's base.
        if (saved.changed) {
            entry.base = ComparableText(saved.mine);
            entry.changed = ComparableText(entry.mine) != entry.base;
        }
        changedSince = changedSince || entry.changed;
    }
    // With nothing new since the landed save, its recorded outcome is reported and nothing is
    // written a second time.
    SaveOutcome outcome = changedSince ? write(std::move(request)) : earlier.outcome;
    outcome.landedBeforeLoss = true;
    return outcome;
}

SaveOutcome AdmissionSaver::write(SaveRequest request) {
    // Each write gets a fresh token, so a retry is told apart from the attempt whose fate is being
    // asked about.
    request.saveToken = NewSaveToken();
    AdmissionWriter writer(m_connection, request);
    try {
        RunBusyAwareWrite(m_connection, [&] { writer.write(); });
    } catch (const Error& failure) {
        // Only a lost connection after BEGIN leaves the commit in doubt. Any other error, or a
        // loss before the transaction opened, is rethrown as it is.
        if (failure.number() != ErrorNumber::ConnectionLost || !writer.transactionBegun())
            throw;
        return outcomeAfterLoss(writer, request);
    }
    return writer.outcome();
}

// Whether the unconfirmed save landed; it is forgotten once known. Throws, keeping it, while the
// database cannot be asked.
bool AdmissionSaver::unconfirmedLanded() {
    const SaveRequest& earlier = m_unconfirmed->request;
    bool landed = false;
    try {
        landed = SaveLanded(m_connection, earlier.admissionNumber, earlier.saveToken);
    } catch (const Error& failure) {
        throw UnconfirmedError(failure);
    }
    m_unconfirmed.reset();
    return landed;
}

// The connection broke with the save's transaction open: whether the server committed it is found
// out before the nurse is told anything, so that she neither saves again what landed nor believes
// saved what did not.
SaveOutcome AdmissionSaver::outcomeAfterLoss(const AdmissionWriter& writer, const SaveRequest& request) {
    // Stored before asking, so that if the check itself throws, the save stays pending for the
    // next save(). unconfirmedLanded() clears it once the answer is known.
    m_unconfirmed = UnconfirmedSave{request, writer.outcome()};
    if (!unconfirmedLanded())
        throw Error(
            ErrorNumber::ConnectionLost,
            QStringLiteral("The save did not reach the database; your entries are still here \u2014 press "
                           "Save again."));
    SaveOutcome outcome = writer.outcome();
    outcome.landedBeforeLoss = true;
    return outcome;
}

} // namespace ward::admission
