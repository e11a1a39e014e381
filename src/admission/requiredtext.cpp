/*
 * Decides whether a required box is blank in effect and, when it is, empties it.
 */
#include "admission/requiredtext.h"

#include "startup/text.h"

#include <QPlainTextEdit>

namespace ward::admission {

bool ValidateTextIsNull(QPlainTextEdit& box) {
    QString text = TrimSpaces(box.toPlainText());
    text.remove(QChar(13));
    text.remove(QChar(10));
    if (!text.isEmpty())
        return false;
    // Only the blank case is written back, so a box with real text keeps its layout.
    box.setPlainText(text);
    return true;
}

} // namespace ward::admission
