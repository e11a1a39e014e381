#include "startup/modalwindows.h"

#include "startup/freedmemory.h"

namespace ward {

namespace {
ModalSeam::Handler& handler() {
    static ModalSeam::Handler h;
    return h;
}
} // namespace

int ShowModal(QDialog& window) {
    int result = 0;
    if (!handler()) {
        result = window.exec();
    } else {
        window.setModal(true);
        window.show();
        result = handler()(window);
        if (window.isVisible()) window.reject();
    }
    // Its opener destroys the window after this returns, before the event loop runs again.
    ReleaseFreedMemorySoon();
    return result;
}

void ModalSeam::setHandler(Handler h) { handler() = std::move(h); }
void ModalSeam::reset() { handler() = nullptr; }

} // namespace ward
