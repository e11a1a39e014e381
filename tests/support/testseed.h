#pragma once

#include <QtGlobal>

namespace ward::test {

// The seed of a randomized test: WARD_TEST_SEED when set (to replay a failed run), a fresh one
// otherwise. Tests name it in every failure message.
quint32 TestSeed();

} // namespace ward::test
