#pragma once

#include "benchsession.h"

#include <memory>

namespace ward::bench {

struct NurseWindows;

// The actions a nurse waits for, on the program's real windows in this process: from the key or
// click until the window has painted the result. Each beside a floor that issues the same
// statements through the database's C library and shows the rows in plain Qt widgets (or writes a
// plain PDF of the same pictures), run alternately with it. Keeps its windows; destroy it before
// the application object.
class NurseActionBenchmarks {
public:
    NurseActionBenchmarks(BenchDatabase& db, MessageBoxCatcher& boxes, const QString& pdfFolder);
    ~NurseActionBenchmarks();

private:
    std::unique_ptr<NurseWindows> m_windows;
};

} // namespace ward::bench
