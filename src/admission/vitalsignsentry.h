#pragma once

#include "admission/admissionrecordcontrols.h"
#include "charts/vitalsignrules.h"

#include <QObject>
#include <QString>

class QKeyEvent;

namespace ward::admission {

// Whether a typed character code (signed 16-bit) may enter a numeric vital-sign box:
// Backspace, ".", "/", the digits, and codes of zero or below pass.
bool VitalSignCharacterPasses(int code);

// The character code a key press types, as the vital-sign filter sees it; 0 for keys that type no
// character (arrows, Delete, Tab). Control+letter gives its control code (Ctrl+V is 22).
int TypedCharacterCode(const QKeyEvent& event);

// Shapes txtBloodPressure(0): the narrow systolic box limited to 3 characters, or the wide
// free-text box without a limit, which covers the diastolic box and takes it out of the focus
// chain. Texts are not touched.
void SetBloodPressureLayout(AdmissionRecordControls& ui, bool twoBoxes);

// The keyboard behaviour of the vital-sign boxes: the character filter, the plausibility question
// on Enter, the systolic/diastolic order check, and the blood-pressure mode switch of chkBP.
class VitalSignsEntry : public QObject {
    Q_OBJECT
public:
    explicit VitalSignsEntry(AdmissionRecordControls& ui, QObject* parent = nullptr);

    void chkBP_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filtersKeys(const QObject* box) const;
    void EnterPressed(class QLineEdit& box);
    charts::VitalSign signOf(const QLineEdit& box) const;
    QString fieldName(const QLineEdit& box) const; // the stored column, for the audit trail
    static void moveToNextControl(QLineEdit& box);

    AdmissionRecordControls& ui;
};

} // namespace ward::admission
