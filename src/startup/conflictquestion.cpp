/*
 * Asks the conflict question through one MsgBox request and maps its answer to a ConflictChoice;
 * any answer besides Yes or No, the close box included, goes back.
 */
#include "startup/conflictquestion.h"

#include "startup/messagebox.h"

namespace ward {

ConflictChoice AskAboutConflict(const QString& text, const QString& goBackCaption) {
    MessageBoxRequest question;
    question.text = text;
    question.buttons = MsgButtons::YesNoCancel;
    question.icon = MsgIcon::Exclamation;
    question.title = kProgramTitle;
    // The captions go to the Yes, No and Cancel buttons, in that order.
    question.captions = {QStringLiteral("Keep theirs and reload"), QStringLiteral("Save mine over theirs"), goBackCaption};
    question.defaultAnswer = MsgAnswer::Cancel;
    switch (MsgBox(question)) {
    case MsgAnswer::Yes: return ConflictChoice::KeepTheirs;
    case MsgAnswer::No: return ConflictChoice::SaveMine;
    default: return ConflictChoice::GoBack;
    }
}

} // namespace ward
