#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The built program on a virtual X display, with its own settings, a demo hospital database and a
// private runtime folder: it must open the sign-in window, and a second copy must only say that
// the program is already loaded.
class tst_Smoke : public QObject {
    Q_OBJECT

private slots:
    void programShowsSignInAndRefusesASecondCopy();
};

namespace {
// Waits (up to a deadline) for a window whose title line matches, and prints that line.
const char* const kScript = R"SH(
program="$1"
wait_for() {
  for i in $(seq 1 300); do
    line=$(xwininfo -root -tree | grep -F "$1" | head -n 1)
    if [ -n "$line" ]; then echo "seen:$line"; return 0; fi
    sleep 0.1
  done
  echo "missing:$1"; return 1
}
"$program" & first=$!
wait_for '"Hospital System - Sign In"'; signin=$?
"$program" & second=$!
wait_for '"Admission Record"'; second_copy=$?
kill "$first" "$second" 2>/dev/null
wait
[ $signin -eq 0 ] && [ $second_copy -eq 0 ]
)SH";
} // namespace

void tst_Smoke::programShowsSignInAndRefusesASecondCopy() {
    const QString binDir = qEnvironmentVariable("WARD_BIN_DIR");
    if (binDir.isEmpty()) QSKIP("WARD_BIN_DIR is not set (run through ctest)");
    for (const char* tool : {"xvfb-run", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    const QString program = QDir(binDir).filePath(u"admission-record"_qs);
    QVERIFY2(QFile::exists(program), qPrintable(program));

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath(u"run"_qs);
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_qs, home.filePath(u"config"_qs));
    environment.insert(u"XDG_DATA_HOME"_qs, home.filePath(u"data"_qs));
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
    environment.insert(u"HOME"_qs, home.path());
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);

    QProcess init;
    init.setProcessEnvironment(environment);
    init.start(QDir(binDir).filePath(u"hospital-db"_qs), {u"init"_qs, u"--demo"_qs});
    QVERIFY(init.waitForFinished(120000));
    QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());

    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(u"xvfb-run"_qs, {u"-a"_qs, u"sh"_qs, u"-c"_qs, QString::fromLatin1(kScript), u"sh"_qs, program});
    QVERIFY(run.waitForFinished(180000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(run.exitCode() == 0, qPrintable(output + QString::fromUtf8(run.readAllStandardError())));
    QVERIFY2(output.contains(u"\"Hospital System - Sign In\""_qs), qPrintable(output));
    QVERIFY2(output.contains(u"\"Admission Record\""_qs), qPrintable(output));
}

QTEST_MAIN(tst_Smoke)
#include "tst_smoke.moc"
