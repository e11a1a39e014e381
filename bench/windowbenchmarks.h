#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

namespace ward::bench {

// What the start-up and memory figures need: the two programs and the account to sign in with.
struct WindowBenchSetup {
    QString program;      // the admission-record executable
    QString plainWindow;  // ward-bench-window, the floor
    QString configHome;   // XDG_CONFIG_HOME holding the hospital settings for the program
    QString dataHome;     // XDG_DATA_HOME
    QString employeeCode; // an account of that database
    QString password;
    QString admission;    // loaded in the main window before memory is read
    QString plainWindows; // ward-bench-plain-windows, the floor of the windows on the screen
    QString plainContent; // the folder WritePlainWindowContent filled for it
    QPoint historyButton; // the centre of the vital-signs history button in the main window
    QStringList typedPrefixes; // typed into the patient-search window, one each round (WriteTypedSearchContent)
    quint32 seed = 0;          // of the pauses between the keys typed
};

// Registers the figures measured on the real program under an X display: start-up to the sign-in
// window, and a signed-in session (Enter to the main window, Enter in the empty Admission No. box
// to the patient-search window, resident and peak memory once an admission is loaded, resident
// memory with the diagram, the chart and the admission record's preview open and after each has
// closed). Each beside the same figure of a Qt program that only opens plain windows, the two run
// alternately.
// Then the windows a nurse opens (patient search, diagram, report preview, chart, checklist, Save
// with "Save w Print", the vital-signs history), each from its key or click to the last change of
// its area on the screen (DAMAGE),
// beside plain windows showing the same content. Then a three-letter prefix typed into the
// patient-search window at a nurse's pace, from the last key to the last change of the window
// (its list), beside a plain search window that lists each text from a file. Needs an X display (DISPLAY) with the DAMAGE and
// XTEST extensions, and xdotool to type into the windows.
void RegisterWindowBenchmarks(const WindowBenchSetup& setup);

} // namespace ward::bench
