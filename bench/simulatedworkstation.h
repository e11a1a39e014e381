#pragma once

#include "admission/storedsections.h"
#include "hospital/database/hospitalsettings.h"

#include <QString>
#include <array>
#include <memory>

namespace ward {
class DbConnection;
}

namespace ward::bench {

// One workstation of the ward with a connection of its own and the admission its nurse has open.
// Its two actions are what the admission-record window asks of the database, through the
// program's own code but without the window (widgets belong to one thread; the workstations run on
// many): opening the admission (the admission check, the three stored sections, the "viewed" audit
// row in its own transaction) and saving it (the box-by-box save with its audit row). Every save
// changes the temperature and the nurse's course in the ward, as a nurse's round does.
// Throws ward::Error from the program's code.
class SimulatedWorkstation {
public:
    SimulatedWorkstation(const hospital::DatabaseSettings& settings, int number, QString admission);
    ~SimulatedWorkstation();

    void load();
    void save();

private:
    std::unique_ptr<DbConnection> m_connection;
    int m_number;
    QString m_admission;
    QString m_hospitalNumber;
    std::array<admission::StoredRow, 3> m_loaded;
    int m_round = 0;
};

} // namespace ward::bench
