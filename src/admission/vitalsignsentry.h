#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QObject>
#include <QString>

class QKeyEvent;

namespace ward::admission {

// The leading number of a vital-sign text: blanks skipped, then digits with at most one decimal
// point ("37.5" is 37.5, "12/8" is 12); a text that does not begin with a number counts as 0.
double NumericValue(const QString& text);

// Whether a typed character code (signed 16-bit) may enter a numeric vital-sign box:
// Backspace, ".", "/", the digits, and codes of zero or below pass.
bool VitalSignCharacterPasses(int code);

// The character code a key press types, as the vital-sign filter sees it; 0 for keys that type no
// character (arrows, Delete, Tab). Control+letter gives its control code (Ctrl+V is 22).
int TypedCharacterCode(const QKeyEvent& event);

// Shapes txtBloodPressure(0): the narrow systolic box limited to 3 characters, or the wide
// free-text box without a limit. Texts are not touched.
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
    struct Range {
        double low;
        double high;
    };
    bool filtersKeys(const QObject* box) const;
    void EnterPressed(class QLineEdit& box);
    Range rangeOf(const QLineEdit& box) const;
    QString fieldName(const QLineEdit& box) const; // the stored column, for the audit trail
    static void moveToNextControl(QLineEdit& box);

    AdmissionRecordControls& ui;
};

} // namespace ward::admission
