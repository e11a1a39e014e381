#pragma once

#include <QString>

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
};

// Registers "Start-up to sign-in window" (time from launch until the window is mapped on the X
// display) and "Peak memory, main window open" (VmHWM after signing in and loading an
// admission), each beside the same figure of a Qt program that only opens a plain window.
// Needs an X display (DISPLAY) and xdotool to type into the sign-in window.
void RegisterWindowBenchmarks(const WindowBenchSetup& setup);

} // namespace ward::bench
