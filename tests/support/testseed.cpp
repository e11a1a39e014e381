/*
 * Uses WARD_TEST_SEED when it parses as an unsigned number; otherwise draws a seed from the global
 * generator.
 */
#include "testseed.h"

#include <QRandomGenerator>
#include <QString>

namespace ward::test {

quint32 TestSeed() {
    bool given = false;
    const quint32 fromEnvironment = qEnvironmentVariable("WARD_TEST_SEED").toUInt(&given);
    return given ? fromEnvironment : QRandomGenerator::global()->generate();
}

} // namespace ward::test
