// The real program, killed with SIGKILL at random moments while keys are typed into random boxes of
// one admission on a virtual X display: after every kill, signing in again and loading the
// admission offers the draft, and the draft misses at most the last two seconds of typing.
// Rounds (default 100) and seed may be given in WARD_KILL_ROUNDS and WARD_KILL_SEED.
#include "security/draftkeys.h"
#include "security/draftstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <array>

using namespace ward::security;

namespace {

const QString kEmployee = QStringLiteral("N0001");
const QString kAdmission = QStringLiteral("1200117");
// The boxes of the first tab, in tab order after the admission number, the search button and the tabs.
const std::array<QString, 4> kBoxes{QStringLiteral("txtADMDiagnosis"), QStringLiteral("txtChiefComplaints"),
                                    QStringLiteral("txtImpression"), QStringLiteral("txtBriefHistory")};
constexpr qint64 kMostMissedMs = 2000;
// A program that cannot reach the virtual display at start is a fault of the display, not of the
// program: the round starts again on a new display, a few times at most.
constexpr int kMostDisplayRestarts = 5;

// What one box was sent in a round: the whole text, and the part whose keys had all been sent
// (and given two seconds) before the kill.
struct Sent {
    QString all;
    QString promised;
};

} // namespace

class TestKillDrafts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedWhileTypingKeepsTheDraft();

private:
    bool startDisplay();
    QString xdotool(const QStringList& arguments, int timeoutMs = 20000);
    QString windowNamed(const QString& pattern, int timeoutMs = 20000);
    void keys(const QStringList& names) { xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + names); }
    void type(const QString& text) { xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text}); }
    // The titles of the windows shown and what the program said, for a round that went wrong.
    QString shownWindows(QProcess& program);
    QString stateFolder() const { return m_scratch.filePath(QStringLiteral("state")); }

    QTemporaryDir m_scratch;
    QProcessEnvironment m_env;
    QProcess m_xvfb;
    QString m_bin;
    QString m_password;
};

void TestKillDrafts::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Xvfb and xdotool are needed (scripts/packages.sh installs them)");
    m_bin = qEnvironmentVariable("WARD_BIN_DIR");
    QVERIFY(QFileInfo::exists(m_bin + QStringLiteral("/admission-record")));

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.remove(QStringLiteral("DISPLAY"));
    for (const char* name : {"config", "data", "state", "run", "home/Documents"}) {
        const QString folder = m_scratch.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    m_env.insert(QStringLiteral("HOME"), m_scratch.filePath(QStringLiteral("home")));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_scratch.filePath(QStringLiteral("config")));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_scratch.filePath(QStringLiteral("data")));
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), stateFolder());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_scratch.filePath(QStringLiteral("run")));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    qputenv("XDG_STATE_HOME", stateFolder().toLocal8Bit());

    QProcess init;
    init.setProcessEnvironment(m_env);
    init.start(m_bin + QStringLiteral("/hospital-db"), {QStringLiteral("init"), QStringLiteral("--demo")});
    QVERIFY(init.waitForFinished(300000));
    const QString said = QString::fromUtf8(init.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("employee code N0001 and password (\\S+)")).match(said);
    QVERIFY2(match.hasMatch(), qPrintable(said + QString::fromUtf8(init.readAllStandardError())));
    m_password = match.captured(1);

    QVERIFY2(startDisplay(), "no virtual display could be started");
}

// A display number of its own, away from the low ones other programs on the machine pick.
bool TestKillDrafts::startDisplay() {
    m_env.remove(QStringLiteral("DISPLAY"));
    const qint64 first = 300 + QCoreApplication::applicationPid() % 600;
    // Its messages are not read: a full pipe would stop the server.
    m_xvfb.setStandardOutputFile(QProcess::nullDevice());
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    for (qint64 display = first; display < first + 20 && m_env.value(QStringLiteral("DISPLAY")).isEmpty(); ++display) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))) continue;
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1400x1000x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             // A server that resets when its last client goes (the
                                             // killed program) refuses the next one meanwhile.
                                             QStringLiteral("-noreset")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        if (QTest::qWaitFor([&] { return QFileInfo::exists(socket) || m_xvfb.state() == QProcess::NotRunning; }, 10000) &&
            m_xvfb.state() == QProcess::Running)
            m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    }
    return !m_env.value(QStringLiteral("DISPLAY")).isEmpty();
}

void TestKillDrafts::cleanupTestCase() {
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
}

QString TestKillDrafts::xdotool(const QStringList& arguments, int timeoutMs) {
    QProcess tool;
    tool.setProcessEnvironment(m_env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The newest shown window whose title matches, or empty when none shows up in time.
QString TestKillDrafts::windowNamed(const QString& pattern, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const QStringList found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), pattern})
                                      .split(u'\n', Qt::SkipEmptyParts);
        if (!found.isEmpty()) return found.last();
        QTest::qWait(50);
    }
    return {};
}

QString TestKillDrafts::shownWindows(QProcess& program) {
    QStringList titles;
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral(".")})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) titles << xdotool({QStringLiteral("getwindowname"), id});
    return QStringLiteral("windows shown: [%1]; the program %2 and said: %3")
        .arg(titles.join(QStringLiteral(", ")),
             program.state() == QProcess::NotRunning ? QStringLiteral("had ended") : QStringLiteral("was running"),
             QString::fromLocal8Bit(program.readAllStandardError() + program.readAllStandardOutput()).right(600));
}

void TestKillDrafts::killedWhileTypingKeepsTheDraft() {
    const int rounds = qEnvironmentVariableIsSet("WARD_KILL_ROUNDS") ? qEnvironmentVariableIntValue("WARD_KILL_ROUNDS") : 100;
    const quint32 seed = qEnvironmentVariableIsSet("WARD_KILL_SEED")
                             ? static_cast<quint32>(qEnvironmentVariableIntValue("WARD_KILL_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QString where = QStringLiteral("seed %1 (WARD_KILL_SEED), round %2: ");
    QVERIFY(DraftKeys::derive(DraftStore(stateFolder() + QStringLiteral("/admission-record/drafts")).folder(),
                              kEmployee, m_password));
    const DraftStore drafts(stateFolder() + QStringLiteral("/admission-record/drafts"));
    std::array<QString, kBoxes.size()> drafted; // each box as the last draft held it; empty: not in it
    int offered = 0;
    int displayRestarts = 0;
    qsizetype promisedKept = 0;

    for (int round = 1; round <= rounds; ++round) {
        const QString at = where.arg(seed).arg(round);
        // The display is the test's, not the program's: one ended from outside is started again.
        if (m_xvfb.state() != QProcess::Running) {
            qWarning("The virtual display had ended (exit status %d); starting another.", m_xvfb.exitCode());
            QVERIFY(startDisplay());
        }
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.start(m_bin + QStringLiteral("/admission-record"), {});
        QVERIFY2(program.waitForStarted(), qPrintable(at + program.errorString()));

        const QString signIn = windowNamed(QStringLiteral("Hospital System - Sign In"));
        // On a shared machine the virtual display may be taken away from outside; the round is
        // then run again on a new one (and said).
        if (signIn.isEmpty() && displayRestarts < kMostDisplayRestarts &&
            (m_xvfb.state() != QProcess::Running ||
             program.readAllStandardError().contains("could not connect to display"))) {
            ++displayRestarts;
            qWarning("Round %d: the program could not reach the virtual display; starting another.", round);
            program.kill();
            program.waitForFinished();
            m_xvfb.kill();
            m_xvfb.waitForFinished();
            QVERIFY(startDisplay());
            --round;
            continue;
        }
        QVERIFY2(!signIn.isEmpty(), qPrintable(at + QStringLiteral("no sign-in window; ") + shownWindows(program)));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), signIn});
        type(kEmployee);
        keys({QStringLiteral("Return")});
        type(m_password);
        keys({QStringLiteral("Return")});
        const QString main = windowNamed(QStringLiteral("Admission Record \\(History"));
        QVERIFY2(!main.isEmpty(), qPrintable(at + QStringLiteral("no main window; ") + shownWindows(program)));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        keys({QStringLiteral("alt+a")});
        type(kAdmission);
        keys({QStringLiteral("Return")});

        const bool draftExpected =
            std::any_of(drafted.cbegin(), drafted.cend(), [](const QString& text) { return !text.isEmpty(); });
        if (draftExpected) {
            const QString question = windowNamed(QStringLiteral("^Admission Record$"), 15000);
            QVERIFY2(!question.isEmpty(), qPrintable(at + QStringLiteral("the draft was not offered; ") + shownWindows(program)));
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
            keys({QStringLiteral("Return")}); // Yes: restore
            ++offered;
            QVERIFY2(QTest::qWaitFor([&] { return windowNamed(QStringLiteral("^Admission Record$"), 0).isEmpty(); }, 10000),
                     qPrintable(at + QStringLiteral("the question stayed")));
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        }

        // Words into random boxes until the kill, which may come in the middle of a word.
        std::array<Sent, kBoxes.size()> sent;
        QElapsedTimer typing;
        typing.start();
        const qint64 killAt = 800 + random.bounded(2600);
        QProcess typist;
        typist.setProcessEnvironment(m_env);
        int box = -1;
        QString word;
        const auto wordDone = [&] {
            if (box < 0) return;
            sent[box].all += word;
            if (typing.elapsed() <= killAt - kMostMissedMs) sent[box].promised += word;
        };
        while (typing.elapsed() < killAt) {
            if (typist.state() == QProcess::NotRunning) {
                wordDone();
                box = static_cast<int>(random.bounded(static_cast<quint32>(kBoxes.size())));
                QStringList moves{QStringLiteral("alt+a")};
                for (int i = 0; i < 3 + box; ++i) moves << QStringLiteral("Tab");
                moves << QStringLiteral("ctrl+End");
                keys(moves);
                word = QStringLiteral(" w%1x").arg(random.bounded(100000));
                typist.start(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("25"), word});
                typist.waitForStarted();
            }
            QTest::qWait(5);
        }
        program.kill();
        program.waitForFinished(5000);
        if (typist.state() == QProcess::NotRunning) wordDone();
        else if (box >= 0) sent[box].all += word; // some of its keys went out
        // The typist ends its word (into no window): one stopped between a key's press and release
        // would leave the key held down for the next round.
        typist.waitForFinished(10000);

        Draft draft;
        const DraftStore::Found found = drafts.read(kEmployee, kAdmission, draft);
        QVERIFY2(found != DraftStore::Found::Unreadable, qPrintable(at + QStringLiteral("the draft is damaged")));
        for (std::size_t k = 0; k < kBoxes.size(); ++k) {
            QString now = drafted[k];
            bool inDraft = false;
            for (const DraftEntry& entry : draft.entries)
                if (entry.name == kBoxes[k]) {
                    now = entry.text;
                    inDraft = true;
                }
            const QString label = at + kBoxes[k] + QStringLiteral(": ");
            if (!sent[k].promised.isEmpty() || !drafted[k].isEmpty())
                QVERIFY2(inDraft, qPrintable(label + QStringLiteral("not in the draft")));
            // Restored text stays in front; behind it some of what was typed, at least what was
            // typed two seconds before the kill. The first time, the stored text is in front.
            QVERIFY2(now.startsWith(drafted[k]), qPrintable(label + QStringLiteral("the restored text was lost")));
            const QString added = now.mid(drafted[k].size());
            bool matches = false;
            for (qsizetype length = sent[k].all.size(); length >= sent[k].promised.size() && !matches; --length)
                matches = length == 0 ? drafted[k].isEmpty() || added.isEmpty()
                          : drafted[k].isEmpty() ? added.endsWith(sent[k].all.left(length))
                                                 : added == sent[k].all.left(length);
            QVERIFY2(matches, qPrintable(label + QStringLiteral("holds \"%1\", was sent \"%2\", promised \"%3\"")
                                                     .arg(added.right(80), sent[k].all, sent[k].promised)));
            if (inDraft) drafted[k] = now;
            promisedKept += sent[k].promised.size();
        }
    }
    qInfo("%d kills (seed %u); the draft was offered after %d; %lld characters typed two seconds or more "
          "before a kill, every one of them kept; %d rounds started again on a new display",
          rounds, seed, offered, static_cast<long long>(promisedKept), displayRestarts);
}

QTEST_MAIN(TestKillDrafts)
#include "tst_killdrafts.moc"
