#pragma once

#include "admission/admissionrecordcontrols.h"
#include "security/draftkeeper.h"

#include <QObject>
#include <functional>

namespace ward::admission {

// The admission-record window's side of the drafts and of the workstation lock: tells the draft
// keeper of every change to an entry, fills restored entries back in, and at a take-over keeps the
// first employee's entries as her draft before the window empties itself for the next one.
class AdmissionDrafts : public QObject, public security::DraftSource {
    Q_OBJECT
public:
    // `emptyWindow` empties the window without a question (its Form_Initialize).
    AdmissionDrafts(const AdmissionRecordControls& ui, std::function<void()> emptyWindow, QObject* parent);

    void loaded(const QString& admission);
    void settled();

    QList<security::DraftEntry> entries() const override;
    void fill(const QList<security::DraftEntry>& entries) override;

private:
    const AdmissionRecordControls& ui;
    std::function<void()> m_emptyWindow;
    security::DraftKeeper m_keeper;
};

} // namespace ward::admission
