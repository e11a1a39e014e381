#include "startup/modalwindows.h"

namespace ward {

namespace {
ModalSeam::Handler& handler() {
    static ModalSeam::Handler h;
    return h;
}
} // namespace

int ShowModal(QDialog& window) {
    if (!handler()) return window.exec();

    window.setModal(true);
    window.show();
    int result = handler()(window);
    if (window.isVisible()) window.reject();
    return result;
}

void ModalSeam::setHandler(Handler h) { handler() = std::move(h); }
void ModalSeam::reset() { handler() = nullptr; }

} // namespace ward
