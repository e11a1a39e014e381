#include "windowbenchmarks.h"

#include "base/error.h"
#include "hospital/frmsignin.h"
#include "pairedrun.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace ward::bench {

namespace {

constexpr int StartIterations = 30;
constexpr int SessionIterations = 20;
constexpr int TimeoutMs = 30000;
const QString MainWindowTitle = QStringLiteral("Visual TAVELO - Admission Record (History & P.E. Entry)");
const QString SearchWindowTitle = QStringLiteral("Find Admission");
const QString PlainWindowTitle = QStringLiteral("Plain window");
const QString SecondWindowTitle = QStringLiteral("Second window");

[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::Internal, text); }

// Watches the X display for top-level windows being mapped, without any delay of polling.
class MapWatcher {
public:
    MapWatcher() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection)) fail(QStringLiteral("No X display (set DISPLAY, e.g. under Xvfb)."));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }

    // Waits until a window titled `title` is mapped; returns its id.
    xcb_window_t waitFor(const QString& title) {
        return waitForTitle(title, [&title](const QString& shown) { return shown == title; });
    }
    // Waits until a window whose title starts with `start` is mapped; returns its id.
    xcb_window_t waitForTitleStart(const QString& start) {
        return waitForTitle(start, [&start](const QString& shown) { return shown.startsWith(start); });
    }
    // Waits until `window` is unmapped (closed).
    void waitForUnmapped(xcb_window_t window, const QString& title) {
        if (!nextEvent(XCB_UNMAP_NOTIFY, [window](xcb_window_t unmapped) { return unmapped == window; }))
            fail(QStringLiteral("The window \"%1\" did not close within %2 s.").arg(title).arg(TimeoutMs / 1000));
    }

private:
    xcb_window_t waitForTitle(const QString& title, const std::function<bool(const QString&)>& matches) {
        const xcb_window_t window =
            nextEvent(XCB_MAP_NOTIFY, [this, &matches](xcb_window_t mapped) { return matches(titleOf(mapped)); });
        if (!window) fail(QStringLiteral("The window \"%1\" did not appear within %2 s.").arg(title).arg(TimeoutMs / 1000));
        return window;
    }

    // The window of the next event of `type` (map or unmap notify) that `wanted` accepts; 0 on time-out.
    xcb_window_t nextEvent(uint8_t type, const std::function<bool(xcb_window_t)>& wanted) {
        const Stopwatch waited;
        while (waited.milliseconds() < TimeoutMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&descriptor, 1, 100);
                continue;
            }
            xcb_window_t window = 0;
            if ((event->response_type & 0x7f) == type)
                window = type == XCB_MAP_NOTIFY ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                                                : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            std::free(event);
            if (window && wanted(window)) return window;
        }
        return 0;
    }

    QString titleOf(xcb_window_t window) {
        const auto cookie = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply) return {};
        const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                xcb_get_property_value_length(reply));
        std::free(reply);
        return title;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// Resident memory of a process now (VmRSS) and its highest so far (VmHWM), in MB.
struct Memory {
    double resident = 0;
    double peak = 0;
    bool operator==(const Memory&) const = default;
};

Memory MemoryOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read the memory of process %1").arg(pid));
    const auto megabytes = [](const QByteArray& line) { return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0; };
    Memory memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) memory.resident = megabytes(line);
        if (line.startsWith("VmHWM:")) memory.peak = megabytes(line);
    }
    if (memory.peak <= 0) fail(QStringLiteral("No VmHWM for process %1").arg(pid));
    return memory;
}

void Xdotool(const QStringList& arguments) {
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
        fail(QStringLiteral("xdotool %1 failed (is xdotool installed?)").arg(arguments.first()));
}

// Types `text` into the focused window; the text goes through a pipe, never the command line.
void TypeText(const QString& text) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"),
                                              QStringLiteral("--file"), QStringLiteral("-")});
    if (!xdotool.waitForStarted(TimeoutMs)) fail(QStringLiteral("Cannot start xdotool (is it installed?)"));
    xdotool.write(text.toUtf8());
    xdotool.closeWriteChannel();
    if (!xdotool.waitForFinished(TimeoutMs) || xdotool.exitCode() != 0) fail(QStringLiteral("xdotool type failed"));
}

class Launch {
public:
    Launch(const WindowBenchSetup& setup, const QString& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), setup.configHome);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), setup.dataHome);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Launch() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    void start() {
        m_process.start();
        if (!m_process.waitForStarted(TimeoutMs)) fail(QStringLiteral("Cannot start ") + m_process.program());
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Memory stops changing once the window has settled; read it when it has not changed for a while.
Memory SettledMemory(qint64 pid) {
    Memory last;
    for (int unchanged = 0; unchanged < 5;) {
        QThread::msleep(100);
        const Memory now = MemoryOf(pid);
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
    }
    return last;
}

void Focus(xcb_window_t window) { Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}); }

// Presses `key` in `window` and returns the milliseconds until the window titled `title` is
// mapped. Both sides pay the same cost of starting xdotool.
double KeyToWindow(MapWatcher& watcher, xcb_window_t window, const QString& key, const QString& title,
                   xcb_window_t* shown = nullptr) {
    Focus(window);
    const Stopwatch watch;
    Xdotool({QStringLiteral("key"), key});
    const xcb_window_t mapped = watcher.waitFor(title);
    const double milliseconds = watch.milliseconds();
    if (shown) *shown = mapped;
    return milliseconds;
}

// A window whose memory is read: opened from the main window by its keys and closed again. The
// program's windows and the floor's plain ones have the same keys and titles that start alike.
struct MemoryWindow {
    QString keys;
    QString titleStart;
    QString closeKeys;
};
const MemoryWindow MemoryWindows[] = {
    {QStringLiteral("alt+n"), QStringLiteral("Anatomical Diagram"), QStringLiteral("alt+x")},
    {QStringLiteral("ctrl+g"), QStringLiteral("Vital Signs Chart."), QStringLiteral("Escape")},
    {QStringLiteral("alt+r"), QStringLiteral("Admission Record"), QStringLiteral("Escape")},
};

// Resident memory with each window open and after it has closed, window by window.
std::vector<double> MemoryAroundWindows(MapWatcher& watcher, xcb_window_t main, qint64 pid) {
    std::vector<double> megabytes;
    for (const MemoryWindow& window : MemoryWindows) {
        Focus(main);
        Xdotool({QStringLiteral("key"), window.keys});
        const xcb_window_t shown = watcher.waitForTitleStart(window.titleStart);
        megabytes.push_back(SettledMemory(pid).resident);
        Focus(shown);
        Xdotool({QStringLiteral("key"), window.closeKeys});
        watcher.waitForUnmapped(shown, window.titleStart);
        megabytes.push_back(SettledMemory(pid).resident);
    }
    return megabytes;
}

} // namespace

void RegisterWindowBenchmarks(const WindowBenchSetup& setup) {
    const auto startUp = [setup](const QString& program, const QString& title) {
        MapWatcher watcher;
        Launch launch(setup, program);
        const Stopwatch watch;
        launch.start();
        watcher.waitFor(title);
        return std::vector<double>{watch.milliseconds()};
    };
    RegisterPair(
        QStringLiteral("Start-up"), StartIterations, 0, {{QStringLiteral("Start-up to sign-in window"), QString(), QStringLiteral("ms")}},
        [=] { return startUp(setup.program, hospital::frmSignIn::kTitle); },
        [=] { return startUp(setup.plainWindow, PlainWindowTitle); });

    // The nurse's session: Enter in the sign-in window until the main window is mapped, Enter in
    // the empty Admission No. box until the patient-search window is mapped, then an admission
    // loaded and the memory read; then the diagram, the chart and the admission record's preview
    // each opened and closed, the memory read with the window open and once it has closed. The
    // floor presses the same keys in the plain window: Enter opens another plain window, the
    // others plain windows holding as much as the program's (both views decoded, six lines of
    // 500 readings, a page).
    RegisterPair(
        QStringLiteral("Session"), SessionIterations, 0,
        {{QStringLiteral("Enter in sign-in window to main window shown"), QString(), QStringLiteral("ms")},
         {QStringLiteral("Enter in empty Admission No. to patient-search window shown"), QString(), QStringLiteral("ms")},
         {QStringLiteral("Resident memory, admission loaded"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Peak memory, sign-in to admission loaded"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, diagram window open"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, diagram window closed again"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, vital-signs chart open"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, vital-signs chart closed again"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, admission-record preview open"), QString(), QStringLiteral("MB")},
         {QStringLiteral("Resident memory, admission-record preview closed again"), QString(), QStringLiteral("MB")}},
        [setup] {
            MapWatcher watcher;
            Launch launch(setup, setup.program);
            launch.start();
            const xcb_window_t signInWindow = watcher.waitFor(hospital::frmSignIn::kTitle);
            Focus(signInWindow);
            TypeText(setup.employeeCode);
            Xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            TypeText(setup.password);
            xcb_window_t main = 0, search = 0;
            const double signIn = KeyToWindow(watcher, signInWindow, QStringLiteral("Return"), MainWindowTitle, &main);
            const double searchShown = KeyToWindow(watcher, main, QStringLiteral("Return"), SearchWindowTitle, &search);
            Focus(search);
            Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            Focus(main);
            TypeText(setup.admission);
            Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            const Memory memory = SettledMemory(launch.pid());
            std::vector<double> figures{signIn, searchShown, memory.resident, memory.peak};
            for (const double megabytes : MemoryAroundWindows(watcher, main, launch.pid())) figures.push_back(megabytes);
            return figures;
        },
        [setup] {
            MapWatcher watcher;
            Launch launch(setup, setup.plainWindow);
            launch.start();
            const xcb_window_t plain = watcher.waitFor(PlainWindowTitle);
            const double first = KeyToWindow(watcher, plain, QStringLiteral("Return"), SecondWindowTitle);
            const double second = KeyToWindow(watcher, plain, QStringLiteral("Return"), SecondWindowTitle);
            const Memory memory = SettledMemory(launch.pid());
            std::vector<double> figures{first, second, memory.resident, memory.peak};
            for (const double megabytes : MemoryAroundWindows(watcher, plain, launch.pid())) figures.push_back(megabytes);
            return figures;
        });
}

} // namespace ward::bench
