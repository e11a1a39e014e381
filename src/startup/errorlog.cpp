#include "startup/errorlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace ward {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Who is signed in, as the user/session component told it; the log never asks the component
// itself, so writing a line adds no call to the components.
struct SignedIn {
    QString employeeCode;
    QString databasePassword;
};

SignedIn& signedIn() {
    static SignedIn session;
    return session;
}

void rotateIfFull(const QString& file) {
    if (QFileInfo(file).size() < ErrorLog::kRotateAtBytes) return;
    const QString older = file + QStringLiteral(".1");
    QFile::remove(older);
    QFile::rename(file, older);
}

} // namespace

QString ErrorLog::path() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("admission-record/errors.log"));
}

QString ErrorLog::MaskValues(const QString& text) {
    // Order matters: an error number is taken before the quote rule could hide it, a server's
    // detail line is taken whole before its quotes would be looked at.
    static const QRegularExpression pieces(QStringLiteral(
        R"((?<number>\berror '-?\d+')|)"
        R"((?<detail>\b(?:DETAIL|HINT|CONTEXT|QUERY|WHERE|LINE \d+):[^\n]*)|)"
        R"((?<quoted>(?<![\p{L}\d])'[^'\n]*'|"[^"\n]*"|“[^”\n]*”|«[^»\n]*»)|)"
        R"((?<digits>\d{4,}))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString masked;
    qsizetype from = 0;
    for (auto it = pieces.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        masked += QStringView(text).mid(from, match.capturedStart() - from);
        if (match.hasCaptured(u"number"))
            masked += match.captured();
        else if (match.hasCaptured(u"quoted"))
            masked += QStringLiteral("'…'");
        else if (match.hasCaptured(u"digits"))
            masked += u'#';
        from = match.capturedEnd();
    }
    masked += QStringView(text).mid(from);

    QStringList lines;
    for (const QString& line : masked.split(u'\n')) {
        const QString kept = line.trimmed();
        if (!kept.isEmpty()) lines << kept;
    }
    return lines.join(QStringLiteral(" | "));
}

void ErrorLog::setSignedIn(const QString& employeeCode, const QString& databasePassword) {
    signedIn() = {employeeCode, databasePassword};
}

void ErrorLog::write(const QString& text) { write(text, signedIn().employeeCode); }

void ErrorLog::write(const QString& text, const QString& employeeCode) {
    // A driver message that repeats the database password must not carry it into the file; it is
    // taken out before masking could split it.
    QString line = text;
    const QString& password = signedIn().databasePassword;
    if (!password.isEmpty()) line.replace(password, QStringLiteral("'…'"));
    line = MaskValues(line);
    const QDateTime now = QDateTime::currentDateTime();
    line = QStringLiteral("%1\t%2\t%3\n")
               .arg(now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate),
                    employeeCode.isEmpty() ? QStringLiteral("-") : employeeCode, line);

    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    rotateIfFull(file);
    // A log that cannot be written must never stop the nurse's work: the error was shown anyway.
    QFile log(file);
    if (!log.open(QIODevice::Append | QIODevice::Text, kOwnerOnly)) return;
    log.setPermissions(kOwnerOnly);
    log.write(line.toUtf8());
}

} // namespace ward
