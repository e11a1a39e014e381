#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

namespace ward {

// The version both programs report.
QString ProgramVersion();

// Answers --help and --version, the two options every program here understands, on `parser`
// (already given its description and positional arguments): prints the text to standard output
// and returns the exit code 0. Returns std::nullopt when neither option was given; the parse
// result (unknown options, positional arguments) stays in `parser` for the caller.
std::optional<int> AnswerHelpOrVersion(QCommandLineParser& parser, const QStringList& arguments);

} // namespace ward
