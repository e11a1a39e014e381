#include "admission/saveconflict.h"

#include "admission/admissionloader.h"
#include "db/values.h"
#include "startup/messagebox.h"

namespace ward::admission {

namespace {

QString Described(const ChangedSection& changed) {
    const SectionTable& table = TableOf(changed.section);
    if (!changed.stored.exists())
        return QStringLiteral("%1: removed at another workstation.").arg(table.caption);
    const QString who = TextOf(changed.stored.value(table.changedBy));
    const QString when = DateTimeText(changed.stored.value(table.changedAt));
    return QStringLiteral("%1: saved by %2 on %3.")
        .arg(table.caption, who.isEmpty() ? QStringLiteral("an unknown user") : who,
             when.isEmpty() ? QStringLiteral("an unknown date") : when);
}

} // namespace

ConflictChoice AskAboutConflict(const SaveConflict& conflict) {
    QStringList lines{QStringLiteral("Another workstation saved this admission after you opened it:"), QString()};
    for (const ChangedSection& changed : conflict.sections)
        lines << Described(changed);
    lines << QString() << QStringLiteral("Nothing has been saved yet; your entries are still on the screen.")
          << QStringLiteral("Keep Theirs: show what was saved there in these parts; your other entries stay "
                            "on the screen for you to save.")
          << QStringLiteral("Save Mine: save your entries over theirs.")
          << QStringLiteral("Back to Editing: change nothing now.");
    // Enter goes back to editing: neither the nurse's entries nor the other workstation's are
    // replaced by a key pressed in haste.
    const MsgAnswer answer = MsgBox(MessageBoxRequest{
        lines.join(u'\n'), MsgButtons::YesNoCancel, MsgIcon::Exclamation, kProgramTitle,
        {QStringLiteral("&Keep Theirs"), QStringLiteral("&Save Mine"), QStringLiteral("&Back to Editing")},
        MsgAnswer::Cancel});
    switch (answer) {
    case MsgAnswer::Yes:
        return ConflictChoice::KeepTheirs;
    case MsgAnswer::No:
        return ConflictChoice::SaveMine;
    default:
        return ConflictChoice::BackToEditing;
    }
}

bool ResolveConflict(const SaveConflict& conflict, AdmissionRecordControls& ui, LoadedAdmission& loaded) {
    switch (AskAboutConflict(conflict)) {
    case ConflictChoice::KeepTheirs: {
        AdmissionLoader loader(ui, loaded);
        for (const ChangedSection& changed : conflict.sections)
            loader.reloadSection(changed.section);
        return false;
    }
    case ConflictChoice::SaveMine:
        for (const ChangedSection& changed : conflict.sections)
            loaded.row(changed.section) = changed.stored;
        return true;
    case ConflictChoice::BackToEditing:
        break;
    }
    return false;
}

} // namespace ward::admission
