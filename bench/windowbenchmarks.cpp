#include "windowbenchmarks.h"

#include "base/error.h"
#include "hospital/frmsignin.h"
#include "pairedrun.h"
#include "screenwatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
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
const QString PlainWindowsTitle = QStringLiteral("Plain content windows");

[[noreturn]] void fail(const QString& text) { throw Error(ErrorNumber::Internal, text); }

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
    Launch(const WindowBenchSetup& setup, const QString& program, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), setup.configHome);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), setup.dataHome);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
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
// mapped.
double KeyToWindow(ScreenWatcher& screen, xcb_window_t window, const QString& key, const QString& title,
                   xcb_window_t* shown = nullptr) {
    Focus(window);
    const auto pressed = screen.pressKeys(key);
    const xcb_window_t mapped = screen.waitForMapped(title);
    const double milliseconds = std::chrono::duration<double, std::milli>(ScreenWatcher::Clock::now() - pressed).count();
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
std::vector<double> MemoryAroundWindows(ScreenWatcher& screen, xcb_window_t main, qint64 pid) {
    std::vector<double> megabytes;
    for (const MemoryWindow& window : MemoryWindows) {
        Focus(main);
        screen.pressKeys(window.keys);
        const xcb_window_t shown = screen.waitForMapped(window.titleStart);
        megabytes.push_back(SettledMemory(pid).resident);
        Focus(shown);
        screen.pressKeys(window.closeKeys);
        screen.waitUntilQuiet();
        megabytes.push_back(SettledMemory(pid).resident);
    }
    return megabytes;
}

// Signs in on the program's sign-in window; returns the main window and the milliseconds from
// Enter until it was mapped.
std::pair<xcb_window_t, double> SignIn(ScreenWatcher& screen, const WindowBenchSetup& setup) {
    const xcb_window_t signInWindow = screen.waitForMapped(hospital::frmSignIn::kTitle);
    Focus(signInWindow);
    TypeText(setup.employeeCode);
    screen.pressKeys(QStringLiteral("Tab"));
    TypeText(setup.password);
    xcb_window_t main = 0;
    const double milliseconds = KeyToWindow(screen, signInWindow, QStringLiteral("Return"), MainWindowTitle, &main);
    return {main, milliseconds};
}

// A window the nurse opens from the main window: the keys that open it, the start of its title,
// the keys that close it, and the title of a window that follows when it closes, if any.
struct ScreenRow {
    QString figure;
    QString keys;
    QString title;
    QString closeKeys;
    QString thenTitle = {};
};

const ScreenRow SearchRow{QStringLiteral("Enter in empty Admission No. to the patient-search list on the screen"),
                          QStringLiteral("Return"), SearchWindowTitle, QStringLiteral("Escape")};
// With the admission loaded.
const QList<ScreenRow> LoadedAdmissionRows = {
    {QStringLiteral("Alt+N to the diagram window on the screen, both views loaded"), QStringLiteral("alt+n"),
     QStringLiteral("Anatomical Diagram"), QStringLiteral("alt+x")},
    {QStringLiteral("Alt+R (Print Admission Record) to the report preview on the screen"), QStringLiteral("alt+r"),
     QStringLiteral("Admission Record"), QStringLiteral("Escape")},
    {QStringLiteral("Ctrl+G to the vital-signs chart on the screen"), QStringLiteral("ctrl+g"),
     QStringLiteral("Vital Signs Chart."), QStringLiteral("Escape")},
    {QStringLiteral("Alt+D (Print Discharge Summary) to the checklist on the screen"), QStringLiteral("alt+d"),
     QStringLiteral("Checklist "), QStringLiteral("Escape")},
};
const QString HistoryRowFigure =
    QStringLiteral("Click on the vital-signs history button to the grid on the screen and its PDF written");
// Last, since the saved admission leaves the main window; the discharge summary's preview follows.
const ScreenRow SaveRow{QStringLiteral("Alt+S with \"Save w Print\" to the report preview on the screen"),
                        QStringLiteral("alt+s"), QStringLiteral("Admission Record"), QStringLiteral("Escape"),
                        QStringLiteral("Discharge Summary")};
// The program's note of where a printout went.
const QString PrintoutNoteTitle = QStringLiteral("Admission Record");
// Where the plain program places its history button.
const QPoint PlainHistoryButton(60, 84);

// Opens each window of the session in `main` and closes it again, one figure each: the
// patient-search window, then with `admission` typed and loaded the others, the history
// (`historyButton`, shown in the main window) and the save.
std::vector<double> OpenWindowsOnScreen(ScreenWatcher& screen, xcb_window_t main, const QString& admission,
                                        QPoint historyButton) {
    const auto closeWith = [&](xcb_window_t window, const QString& keys) {
        Focus(window);
        screen.pressKeys(keys);
        screen.waitUntilQuiet();
    };
    const auto openAndClose = [&](const ScreenRow& row) {
        Focus(main);
        screen.waitUntilQuiet();
        xcb_window_t shown = 0;
        const double milliseconds = screen.settledWindow(screen.pressKeys(row.keys), row.title, &shown);
        closeWith(shown, row.closeKeys);
        if (!row.thenTitle.isEmpty()) closeWith(screen.waitForMapped(row.thenTitle), row.closeKeys);
        return milliseconds;
    };
    std::vector<double> figures{openAndClose(SearchRow)};
    Focus(main);
    TypeText(admission);
    screen.pressKeys(QStringLiteral("Return"));
    for (const ScreenRow& row : LoadedAdmissionRows) figures.push_back(openAndClose(row));
    Focus(main);
    screen.waitUntilQuiet();
    // Once the note of where the PDF went has appeared, until the main window's area is still: the
    // grid and the note.
    const auto clicked = screen.click(main, historyButton.x(), historyButton.y());
    const xcb_window_t note = screen.waitForMapped(PrintoutNoteTitle);
    figures.push_back(screen.settledArea(clicked, main));
    closeWith(note, QStringLiteral("Escape"));
    figures.push_back(openAndClose(SaveRow));
    return figures;
}

// A copy of the program's settings whose documents folder, where printouts without a printer go,
// lies in `folder` rather than in the user's own documents.
WindowBenchSetup WithDocumentsIn(WindowBenchSetup setup, const QString& folder) {
    const QString config = folder + QStringLiteral("/config");
    const QString documents = folder + QStringLiteral("/documents");
    const QString settings = QStringLiteral("/hospital-system/hospital.ini");
    QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!QDir().mkpath(config + QStringLiteral("/hospital-system")) || !QDir().mkpath(documents) ||
        !QFile::copy(setup.configHome + settings, config + settings) || !userDirs.open(QIODevice::WriteOnly) ||
        userDirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8()) < 0)
        fail(QStringLiteral("Cannot prepare the settings in ") + config);
    setup.configHome = config;
    return setup;
}

// A search window kept open through the rounds of one side, with its main window: opened on the
// first round, closed once the last round has run.
class OpenSearchWindow {
public:
    // `open` finds the search window once `program` (with `arguments`) has started.
    using Opener = std::function<xcb_window_t(ScreenWatcher&)>;
    OpenSearchWindow(QString program, QStringList arguments, Opener open, int rounds)
        : m_program(std::move(program)), m_arguments(std::move(arguments)), m_open(std::move(open)), m_roundsLeft(rounds) {}

    // Types `prefix` letter by letter, each key 80 to 120 ms after the one before as a nurse
    // types (`random`), into an empty box; returns the milliseconds from the last key until the
    // window stopped changing.
    double type(const WindowBenchSetup& setup, const QString& prefix, QRandomGenerator& random) {
        if (!m_launch) {
            m_launch = std::make_unique<Launch>(setup, m_program, m_arguments);
            m_launch->start();
            m_window = m_open(m_screen);
        }
        // The other side's window lies at the same place; with no window manager, focus does not raise.
        Xdotool({QStringLiteral("windowraise"), QString::number(m_window)});
        Focus(m_window);
        m_screen.pressKeys(QStringLiteral("ctrl+a"));
        m_screen.pressKeys(QStringLiteral("BackSpace"));
        m_screen.waitUntilQuiet();
        ScreenWatcher::Clock::time_point last;
        for (const QChar letter : prefix) {
            if (last != ScreenWatcher::Clock::time_point()) std::this_thread::sleep_until(last + std::chrono::milliseconds(random.bounded(80, 121)));
            last = m_screen.pressKeys(QString(letter));
        }
        const double milliseconds = m_screen.settledArea(last, m_window);
        if (--m_roundsLeft == 0) m_launch.reset();
        return milliseconds;
    }
private:
    QString m_program;
    QStringList m_arguments;
    Opener m_open;
    int m_roundsLeft;
    ScreenWatcher m_screen;
    std::unique_ptr<Launch> m_launch;
    xcb_window_t m_window = 0;
};

// The typed prefixes, one a round, on the program and on the plain search window alternately.
void RegisterTypedSearch(const WindowBenchSetup& setup) {
    const int rounds = int(setup.typedPrefixes.size());
    if (rounds < 2) return;
    constexpr int warmUp = 1;
    auto program = std::make_shared<OpenSearchWindow>(
        setup.program, QStringList(),
        [setup](ScreenWatcher& screen) {
            const xcb_window_t main = SignIn(screen, setup).first;
            xcb_window_t search = 0;
            KeyToWindow(screen, main, QStringLiteral("Return"), SearchWindowTitle, &search);
            return search;
        },
        rounds);
    auto floor = std::make_shared<OpenSearchWindow>(
        setup.plainWindows, QStringList{setup.plainContent},
        [](ScreenWatcher& screen) {
            xcb_window_t search = 0;
            KeyToWindow(screen, screen.waitForMapped(PlainWindowsTitle), QStringLiteral("Return"), SearchWindowTitle, &search);
            return search;
        },
        rounds);
    // The same prefix and the same pauses on both sides of a round.
    auto round = std::make_shared<int>(0);
    auto seed = std::make_shared<quint32>(setup.seed);
    RegisterPair(
        QStringLiteral("Search typed on the screen"), rounds - warmUp, warmUp,
        {{QStringLiteral("Last key of a three-letter last-name prefix typed at a nurse's pace to its list on the screen"),
          QString(), QStringLiteral("ms")}},
        [setup, program, round, seed] {
            QRandomGenerator random(*seed + quint32(*round));
            return std::vector<double>{program->type(setup, setup.typedPrefixes.at(*round), random)};
        },
        [setup, floor, round, seed] {
            QRandomGenerator random(*seed + quint32(*round));
            const double milliseconds = floor->type(setup, setup.typedPrefixes.at(*round), random);
            ++*round;
            return std::vector<double>{milliseconds};
        });
}

} // namespace

void RegisterWindowBenchmarks(const WindowBenchSetup& setup) {
    const auto startUp = [setup](const QString& program, const QString& title) {
        ScreenWatcher watcher;
        Launch launch(setup, program);
        const Stopwatch watch;
        launch.start();
        watcher.waitForMapped(title);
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
    // floor presses Enter in the plain window, which opens another plain window, and the other
    // keys in the plain content windows, which show what the program's windows show.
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
            ScreenWatcher watcher;
            Launch launch(setup, setup.program);
            launch.start();
            const auto [main, signIn] = SignIn(watcher, setup);
            xcb_window_t search = 0;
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
            ScreenWatcher watcher;
            Launch launch(setup, setup.plainWindow);
            launch.start();
            const xcb_window_t plain = watcher.waitForMapped(PlainWindowTitle);
            const double first = KeyToWindow(watcher, plain, QStringLiteral("Return"), SecondWindowTitle);
            const double second = KeyToWindow(watcher, plain, QStringLiteral("Return"), SecondWindowTitle);
            const Memory memory = SettledMemory(launch.pid());
            std::vector<double> figures{first, second, memory.resident, memory.peak};
            // The windows' memory beside plain windows holding the same content.
            Launch contentWindows(setup, setup.plainWindows, {setup.plainContent});
            contentWindows.start();
            const xcb_window_t contentMain = watcher.waitForMapped(PlainWindowsTitle);
            for (const double megabytes : MemoryAroundWindows(watcher, contentMain, contentWindows.pid()))
                figures.push_back(megabytes);
            return figures;
        });

    // The windows a nurse opens, from the key to the last change of the window's area on the
    // screen. The floor opens plain windows with the same content on the same keys.
    QList<FigureName> figures{{SearchRow.figure, QString(), QStringLiteral("ms")}};
    for (const ScreenRow& row : LoadedAdmissionRows) figures.append({row.figure, QString(), QStringLiteral("ms")});
    figures.append({HistoryRowFigure, QString(), QStringLiteral("ms")});
    figures.append({SaveRow.figure, QString(), QStringLiteral("ms")});
    RegisterPair(
        QStringLiteral("Windows on the screen"), SessionIterations, 0, figures,
        [setup = WithDocumentsIn(setup, setup.plainContent)] {
            ScreenWatcher screen;
            Launch launch(setup, setup.program);
            launch.start();
            const xcb_window_t main = SignIn(screen, setup).first;
            return OpenWindowsOnScreen(screen, main, setup.admission, setup.historyButton);
        },
        [setup] {
            ScreenWatcher screen;
            Launch launch(setup, setup.plainWindows, {setup.plainContent});
            launch.start();
            return OpenWindowsOnScreen(screen, screen.waitForMapped(PlainWindowsTitle), setup.admission, PlainHistoryButton);
        });

    RegisterTypedSearch(setup);
}

} // namespace ward::bench
