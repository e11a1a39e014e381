#pragma once

#include <QString>

namespace ward {

// The log a hospital's IT reads when a ward reports a problem: every error the program shows, every
// failed sign-in and every start-up that ends without a window, one line each with the time and the
// employee code. The file lives in the user's XDG state folder, is readable by its owner only and
// is rotated once it grows past a limit.
//
// Error texts can carry what a nurse typed or what the database holds (an admission number in a
// "not found" text, a server's detail line quoting the failing row), so every line is masked
// before it is written: see MaskValues. Passwords never reach it.
class ErrorLog {
public:
    // $XDG_STATE_HOME/admission-record/errors.log (~/.local/state when XDG_STATE_HOME is unset).
    static QString path();

    // The user/session component names the signed-in employee (empty texts after sign-out). The
    // database password is kept only to mask it should a driver message repeat it.
    static void setSignedIn(const QString& employeeCode, const QString& databasePassword);

    // Appends one line for the signed-in employee (or "-" before sign-in).
    static void write(const QString& text);
    // Appends one line naming `employeeCode` (a sign-in attempt, before anyone is signed in); the
    // caller names only a code the hospital knows, never text that may be a mistyped password.
    static void write(const QString& text, const QString& employeeCode);

    // What the log keeps of an error text: a server's detail, hint and context lines are left out
    // (they quote row values), quoted text becomes '…', runs of four or more digits (admission and
    // hospital numbers) become '#', and line breaks become " | ". An error number after the word
    // "error" is kept. Empty lines are dropped.
    static QString MaskValues(const QString& text);

    static constexpr qint64 kRotateAtBytes = 1024 * 1024;
};

} // namespace ward
