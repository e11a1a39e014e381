#pragma once

#include "benchsession.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace ward::bench {

struct Window;
class NurseActionBenchmarks;

// The benchmarks of the program's interactive operations on the generated databases, each
// followed by its floor. Keeps the windows and folders they use; destroy it before the
// application object.
class DatabaseBenchmarks {
public:
    DatabaseBenchmarks();
    ~DatabaseBenchmarks();
    // Registers every operation for one database.
    void add(BenchDatabase& database);

private:
    MessageBoxCatcher m_boxes;
    std::vector<std::unique_ptr<Window>> m_windows;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    std::vector<std::unique_ptr<NurseActionBenchmarks>> m_nurseActions;
};

} // namespace ward::bench
