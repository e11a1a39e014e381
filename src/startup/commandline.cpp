#include "startup/commandline.h"

#include <QCoreApplication>
#include <cstdio>

namespace ward {

QString ProgramVersion() { return QStringLiteral(WARD_VERSION); }

std::optional<int> AnswerHelpOrVersion(QCommandLineParser& parser, const QStringList& arguments) {
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Options after the first positional argument belong to it (a command's own options).
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // The parser names the program as it was started, a build or install path; the usage
        // names the command a user types.
        QString text = parser.helpText();
        const QString started = QStringLiteral("Usage: ") + (arguments.isEmpty() ? QString() : arguments.first());
        if (text.startsWith(started)) text.replace(0, started.size(), QStringLiteral("Usage: ") + QCoreApplication::applicationName());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fputs(qPrintable(QCoreApplication::applicationName() + u' ' + ProgramVersion() + u'\n'), stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace ward
