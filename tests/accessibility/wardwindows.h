#pragma once

#include "testhospital.h"

#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

namespace ward::test {

// One window of the program as a test opens it, over a signed-in TestSession.
struct WardWindow {
    const char* name;
    std::function<std::unique_ptr<QWidget>(TestHospital&)> make;
};

// Every window of the program.
QVector<WardWindow> WardWindows();

} // namespace ward::test
