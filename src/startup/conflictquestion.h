#pragma once

#include <QString>

namespace ward {

// What the user wants done with a record that another workstation changed since this window read it.
enum class ConflictChoice { KeepTheirs, SaveMine, GoBack };

// Asks, once nothing is locked any more, what to do about another workstation's change. `text` says
// what changed, who changed it and when; `goBackCaption` names the way back to the window
// ("Back to drawing"). Enter and Esc go back, which loses nothing.
ConflictChoice AskAboutConflict(const QString& text, const QString& goBackCaption);

} // namespace ward
