#pragma once

#include <QDialog>
#include <functional>

namespace ward {

// Every modal window of the program (preview, checklist, diagram) is shown through here and the
// call returns when the window has closed, with the dialog's result code.
int ShowModal(QDialog& window);

// Test seam: the handler receives the window instead of the event loop. It may inspect it, click
// its buttons and close it; what it returns is the result of ShowModal. A window the handler leaves
// open is closed (rejected) by the seam, so that unload logic always runs.
class ModalSeam {
public:
    using Handler = std::function<int(QDialog&)>;
    static void setHandler(Handler handler);
    static void reset();
};

} // namespace ward
