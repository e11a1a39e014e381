#include "windowbenchmarks.h"

#include "base/error.h"
#include "hospital/frmsignin.h"
#include "samples.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace ward::bench {

namespace {

constexpr int StartIterations = 30;
constexpr int MemoryIterations = 5;
constexpr int TimeoutMs = 30000;
const QString MainWindowTitle = QStringLiteral("Visual TAVELO - Admission Record (History & P.E. Entry)");
const QString PlainWindowTitle = QStringLiteral("Plain window");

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
        const Stopwatch waited;
        while (waited.milliseconds() < TimeoutMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&descriptor, 1, 100);
                continue;
            }
            xcb_window_t window = 0;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (window && titleOf(window) == title) return window;
        }
        fail(QStringLiteral("The window \"%1\" did not appear within %2 s.").arg(title).arg(TimeoutMs / 1000));
    }

private:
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

// The highest resident memory of a process so far, in MB.
double PeakResidentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot read the memory of process %1").arg(pid));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    fail(QStringLiteral("No VmHWM for process %1").arg(pid));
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

// Peak memory stops growing once the window has settled; read it when it has not changed for a while.
double SettledPeakMb(qint64 pid) {
    double last = -1;
    for (int unchanged = 0; unchanged < 5;) {
        QThread::msleep(100);
        const double now = PeakResidentMb(pid);
        unchanged = now == last ? unchanged + 1 : 0;
        last = now;
    }
    return last;
}

void Register(const QString& operation, const QString& unit, int iterations,
              const std::function<double()>& program, const std::function<double()>& floor) {
    Figure& figure = Samples::figure(operation, QString(), unit);
    const auto add = [&](const char* side, const std::function<double()>& measure, std::vector<double>& samples) {
        benchmark::RegisterBenchmark((operation + u'/' + QLatin1String(side)).toStdString().c_str(),
                                     [measure, &samples, unit](benchmark::State& state) {
                                         try {
                                             for (auto _ : state) {
                                                 const double value = measure();
                                                 samples.push_back(value);
                                                 state.SetIterationTime(unit == u"ms" ? value / 1000.0 : 0.0);
                                                 state.counters[unit.toStdString()] = value;
                                             }
                                         } catch (const Error& error) {
                                             state.SkipWithError(qPrintable(error.description()));
                                         }
                                     })
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("program", program, figure.program);
    add("floor", floor, figure.floor);
}

} // namespace

void RegisterWindowBenchmarks(const WindowBenchSetup& setup) {
    const auto startUp = [setup](const QString& program, const QString& title) {
        MapWatcher watcher;
        Launch launch(setup, program);
        const Stopwatch watch;
        launch.start();
        watcher.waitFor(title);
        return watch.milliseconds();
    };
    Register(
        QStringLiteral("Start-up to sign-in window"), QStringLiteral("ms"), StartIterations,
        [=] { return startUp(setup.program, hospital::frmSignIn::kTitle); },
        [=] { return startUp(setup.plainWindow, PlainWindowTitle); });

    Register(
        QStringLiteral("Peak memory, main window open"), QStringLiteral("MB"), MemoryIterations,
        [setup] {
            MapWatcher watcher;
            Launch launch(setup, setup.program);
            launch.start();
            const xcb_window_t signIn = watcher.waitFor(hospital::frmSignIn::kTitle);
            const QString id = QString::number(signIn);
            Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
            TypeText(setup.employeeCode);
            Xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
            TypeText(setup.password);
            Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            const xcb_window_t main = watcher.waitFor(MainWindowTitle);
            Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(main)});
            TypeText(setup.admission);
            Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            return SettledPeakMb(launch.pid());
        },
        [setup] {
            MapWatcher watcher;
            Launch launch(setup, setup.plainWindow);
            launch.start();
            watcher.waitFor(PlainWindowTitle);
            return SettledPeakMb(launch.pid());
        });
}

} // namespace ward::bench
