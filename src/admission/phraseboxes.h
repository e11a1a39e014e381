#pragma once

#include "admission/admissionrecordcontrols.h"

#include <QObject>
#include <QString>
#include <vector>

namespace ward::admission {

// The text of a body-system box after ticking a phrase: the phrase alone when the box holds only
// blanks, otherwise the text as it stands, the group's separator and the phrase.
QString TextWithPhrase(const QString& text, const QString& separator, const QString& phrase);

// The text after unticking a phrase: every occurrence removed, then the blanks at both ends.
QString TextWithoutPhrase(const QString& text, const QString& phrase);

// The skin group's own removal: first ", " + phrase, then the phrase alone; the ends are trimmed
// after each. A text without the phrase is only trimmed.
QString SkinTextWithoutPhrase(const QString& text, const QString& phrase);

// The quick-phrase check boxes of the physical-examination tab. Ticking writes the box's phrase
// into its group's text box; unticking takes it out again. Each handler touches only its group.
class PhraseBoxes : public QObject {
    Q_OBJECT
public:
    explicit PhraseBoxes(AdmissionRecordControls& ui, QObject* parent = nullptr);

    void chkSkin_Click(int index);
    void chkHeadNeck_Click(int index);
    void chkThorax_Click(int index);
    void chkAbdomen_Click(int index);
    void chkExtremitis_Click(int index);
    void chkLympNodes_Click();
    void chkNeuro_Click(int index);

private:
    enum class Removal { Everywhere, SkinList };
    void apply(QPlainTextEdit& box, const QString& separator, Removal removal, const class QCheckBox& check,
               const QString& phrase);

    AdmissionRecordControls& ui;
};

} // namespace ward::admission
