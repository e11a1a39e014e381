/*
 * Keeps each physical-examination text box in step with its section's check boxes. The constructor
 * wires every box's toggled signal to a per-section handler, passing the box's index. Each handler
 * picks its text box, separator and removal rule, then hands them to apply. apply reads the check
 * state and rewrites the whole box text through the free helpers. Skin joins phrases with ", " and
 * strips that separator on removal; the other sections join with a blank.
 */
#include "admission/phraseboxes.h"

#include "startup/text.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace ward::admission {

// An all-blank box becomes the phrase alone: "  " plus "pale" gives "pale", while "pale" plus
// "dry" with ", " gives "pale, dry".
QString TextWithPhrase(const QString& text, const QString& separator, const QString& phrase) {
    if (TrimSpaces(text).isEmpty())
        return phrase;
    return text + separator + phrase;
}

// Removes every case-sensitive occurrence, then trims the ends: "pale dry" without "pale" gives
// "dry".
QString TextWithoutPhrase(const QString& text, const QString& phrase) {
    QString result = text;
    result.remove(phrase, Qt::CaseSensitive);
    return TrimSpaces(result);
}

// ", phrase" goes first so that a later list item leaves no dangling comma: "pale, dry" without
// "dry" gives "pale".
QString SkinTextWithoutPhrase(const QString& text, const QString& phrase) {
    if (!text.contains(phrase, Qt::CaseSensitive))
        return TrimSpaces(text);
    QString result = text;
    result.remove(QStringLiteral(", ") + phrase, Qt::CaseSensitive);
    return TextWithoutPhrase(TrimSpaces(result), phrase);
}

namespace {
// The phrase a check box writes is its caption, except for two boxes whose phrases are spelt
// the way the ward's other records spell them.
QString PhraseOf(const QCheckBox& check) {
    const QString name = check.objectName();
    if (name == QLatin1String("chkThorax(3)"))
        return QStringLiteral("a dynamic precordium");
    if (name == QLatin1String("chkAbdomen(1)"))
        return QStringLiteral("normo active bowel sound");
    return check.text();
}

template <std::size_t N, class Handler>
void connectArray(PhraseBoxes* owner, const std::array<QCheckBox*, N>& boxes, Handler handler) {
    // Each lambda captures its own index, so the handler knows which box of the array changed.
    for (int i = 0; i < static_cast<int>(N); ++i)
        QObject::connect(boxes[i], &QCheckBox::toggled, owner, [owner, handler, i] { (owner->*handler)(i); });
}
} // namespace

PhraseBoxes::PhraseBoxes(AdmissionRecordControls& controls, QObject* parent) : QObject(parent), ui(controls) {
    // toggled, not clicked: the handlers run on every change of state, however it is made.
    connectArray(this, ui.chkSkin, &PhraseBoxes::chkSkin_Click);
    connectArray(this, ui.chkHeadNeck, &PhraseBoxes::chkHeadNeck_Click);
    connectArray(this, ui.chkThorax, &PhraseBoxes::chkThorax_Click);
    connectArray(this, ui.chkAbdomen, &PhraseBoxes::chkAbdomen_Click);
    connectArray(this, ui.chkExtremitis, &PhraseBoxes::chkExtremitis_Click);
    connectArray(this, ui.chkNeuro, &PhraseBoxes::chkNeuro_Click);
    connect(ui.chkLympNodes, &QCheckBox::toggled, this, &PhraseBoxes::chkLympNodes_Click);
}

void PhraseBoxes::apply(QPlainTextEdit& box, const QString& separator, Removal removal,
                        const QCheckBox& check, const QString& phrase) {
    const QString text = box.toPlainText();
    // Any state other than Checked, a partial check included, removes the phrase.
    if (check.checkState() == Qt::Checked)
        box.setPlainText(TextWithPhrase(text, separator, phrase));
    else if (removal == Removal::SkinList)
        box.setPlainText(SkinTextWithoutPhrase(text, phrase));
    else
        box.setPlainText(TextWithoutPhrase(text, phrase));
}

void PhraseBoxes::chkSkin_Click(int index) {
    const QCheckBox& check = *ui.chkSkin[index];
    apply(*ui.txtSkin, QStringLiteral(", "), Removal::SkinList, check, PhraseOf(check));
}

void PhraseBoxes::chkHeadNeck_Click(int index) {
    const QCheckBox& check = *ui.chkHeadNeck[index];
    apply(*ui.txtHeadNeck, QStringLiteral(" "), Removal::Everywhere, check, PhraseOf(check));
}

void PhraseBoxes::chkThorax_Click(int index) {
    const QCheckBox& check = *ui.chkThorax[index];
    apply(*ui.txtThorax, QStringLiteral(" "), Removal::Everywhere, check, PhraseOf(check));
}

void PhraseBoxes::chkAbdomen_Click(int index) {
    const QCheckBox& check = *ui.chkAbdomen[index];
    apply(*ui.txtAbdomen, QStringLiteral(" "), Removal::Everywhere, check, PhraseOf(check));
}

void PhraseBoxes::chkExtremitis_Click(int index) {
    const QCheckBox& check = *ui.chkExtremitis[index];
    apply(*ui.txtExtremeties, QStringLiteral(" "), Removal::Everywhere, check, PhraseOf(check));
}

void PhraseBoxes::chkLympNodes_Click() {
    apply(*ui.txtLympNodes, QStringLiteral(" "), Removal::Everywhere, *ui.chkLympNodes,
          PhraseOf(*ui.chkLympNodes));
}

void PhraseBoxes::chkNeuro_Click(int index) {
    const QCheckBox& check = *ui.chkNeuro[index];
    apply(*ui.txtNeurological, QStringLiteral(" "), Removal::Everywhere, check, PhraseOf(check));
}

} // namespace ward::admission
