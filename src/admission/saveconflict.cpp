/*
 * Turns a save conflict into words for the nurse and carries out her answer. OtherChangesLine
 * groups changes with the same who and when into one clause each. AskAboutConflict lists each
 * clashing box with both values and maps the three buttons to a ConflictChoice. ResolveConflict
 * asks through it and, unless she goes back to editing, moves each listed field's base to the
 * stored value, also showing that value when she keeps theirs. Captions come from RecordFields,
 * indexed by each change's field.
 */
#include "admission/saveconflict.h"

#include "admission/admissionloader.h"
#include "base/datetimetext.h"
#include "startup/messagebox.h"
#include "startup/text.h"

#include <QDate>
#include <QDateTime>

namespace ward::admission {

namespace {

// "at 14:02:11" for today, otherwise with the date.
QString WhenText(const QVariant& when) {
    // The time may arrive as a date-time or as text; text in the yyyy-MM-dd HH:mm:ss form is
    // parsed as the fallback.
    QDateTime at = when.toDateTime();
    if (!at.isValid())
        at = QDateTime::fromString(when.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        return QStringLiteral("at an unknown time");
    // Only calendar dates are compared, so a change stored yesterday shows with its date even when
    // it is minutes old.
    if (at.date() == QDate::currentDate())
        return QStringLiteral("at ") + TimeText(at.time());
    return QStringLiteral("on ") + DateTimeText(at);
}

QString WhoText(const QString& who) {
    return who.isEmpty() ? QStringLiteral("an unknown user") : who;
}

// A value on one line of the question, short enough to read.
QString Quoted(const QString& value) {
    // An empty value shows as (empty) rather than as a pair of bare quotes.
    if (value.isEmpty())
        return QStringLiteral("(empty)");
    // Line breaks become " / " so a multi-line entry fits one line; the result then goes to
    // AbbreviatedInput with a limit of 80.
    QString line = ToEditorLineBreaks(value);
    line.replace(u'\n', QStringLiteral(" / "));
    return u'"' + AbbreviatedInput(line, 80) + u'"';
}

} // namespace

QString OtherChangesLine(const QList<OtherChange>& changes) {
    QStringList groups;
    // Pointers to the elements of `changes` let matched entries be erased from a working list
    // without touching the input.
    QList<const OtherChange*> pending;
    for (const OtherChange& change : changes)
        pending << &change;
    // Each pass takes the first pending change, collects every pending change with the same who
    // and when, and removes them; changes A(N1,t1), B(N2,t2), C(N1,t1) give "A, C updated from N1
    // ...; B updated from N2 ...".
    while (!pending.isEmpty()) {
        const OtherChange& first = *pending.first();
        QStringList boxes;
        for (auto it = pending.begin(); it != pending.end();) {
            if ((*it)->who == first.who && (*it)->when == first.when) {
                // Captions keep the order the changes had in the input list.
                boxes << RecordFields()[(*it)->field].caption;
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        groups << QStringLiteral("%1 updated from %2 %3").arg(boxes.join(QStringLiteral(", ")), WhoText(first.who),
                                                              WhenText(first.when));
    }
    // Groups are joined by "; " and closed with a full stop; no changes give an empty string, not
    // a lone ".".
    return groups.isEmpty() ? QString() : groups.join(QStringLiteral("; ")) + u'.';
}

ConflictChoice AskAboutConflict(const SaveConflict& conflict) {
    QStringList lines{QStringLiteral("Another workstation saved this admission after you opened it, and changed "
                                     "what you changed:"),
                      QString()};
    for (const OtherChange& change : conflict.fields) {
        lines << RecordFields()[change.field].caption + u':'
              << QStringLiteral("    yours: ") + Quoted(change.mine)
              << QStringLiteral("    %1 %2: %3").arg(WhoText(change.who), WhenText(change.when), Quoted(change.theirs));
    }
    lines << QString() << QStringLiteral("Nothing has been saved yet.")
          << QStringLiteral("Keep Theirs: keep their values in these boxes and save the rest of your entries.")
          << QStringLiteral("Save Mine: save your values in these boxes with the rest of your entries.")
          << QStringLiteral("Back to Editing: save nothing now; your entries stay on the screen.");
    // Enter goes back to editing: neither the nurse's entries nor the other workstation's are
    // replaced by a key pressed in haste.
    const MsgAnswer answer = MsgBox(MessageBoxRequest{
        lines.join(u'\n'), MsgButtons::YesNoCancel, MsgIcon::Exclamation, kProgramTitle,
        {QStringLiteral("&Keep Theirs"), QStringLiteral("&Save Mine"), QStringLiteral("&Back to Editing")},
        MsgAnswer::Cancel});
    // Yes and No carry the relabelled Keep Theirs and Save Mine buttons; Cancel and any other
    // answer go back to editing.
    switch (answer) {
    case MsgAnswer::Yes:
        return ConflictChoice::KeepTheirs;
    case MsgAnswer::No:
        return ConflictChoice::SaveMine;
    default:
        return ConflictChoice::BackToEditing;
    }
}

ConflictChoice ResolveConflict(const SaveConflict& conflict, AdmissionRecordControls& ui, LoadedAdmission& loaded) {
    const ConflictChoice choice = AskAboutConflict(conflict);
    // Returning here leaves every base and box as it was, so a later save compares against the
    // same bases as before.
    if (choice == ConflictChoice::BackToEditing)
        return choice;
    for (const OtherChange& change : conflict.fields) {
        LoadedAdmission::Field& field = loaded.field(change.field);
        // With their value as the base, the stored side of these boxes counts as unchanged at the
        // next save; under Save Mine a box the nurse changed then merges as WriteMine unless
        // another workstation stores again.
        field.base = ComparableText(change.theirs);
        if (choice == ConflictChoice::KeepTheirs) {
            ShowFieldText(ui, change.field, change.theirs);
            // The state is taken after the box is filled, so the value just shown does not count
            // as the nurse's change.
            field.shown = WindowFieldState(ui, change.field);
        }
    }
    return choice;
}

} // namespace ward::admission
