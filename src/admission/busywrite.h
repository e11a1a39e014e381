#pragma once

#include <functional>

namespace ward {
class DbConnection;
} // namespace ward

namespace ward::admission {

// Runs a write of the window's entries. When it fails because another workstation kept the
// database busy (the nurse gave the wait up, or the command time-out passed), the failure is thrown
// again in the nurse's words, saying that nothing was saved and the entries are kept.
void RunBusyAwareWrite(const DbConnection& connection, const std::function<void()>& write);

} // namespace ward::admission
