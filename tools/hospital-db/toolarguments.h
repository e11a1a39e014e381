#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace ward::hospital {

// Arguments that make no sense: the tool names the problem, prints its usage and exits with 2.
class UsageError {
public:
    explicit UsageError(QString problem = QString()) : m_problem(std::move(problem)) {}
    const QString& problem() const { return m_problem; }

private:
    QString m_problem;
};

// Throws UsageError naming the first argument left over after a command took its own.
void RefuseLeftovers(const QStringList& arguments);

// Takes "--name value" out of the arguments; the empty text when it is not there.
QString TakeOption(QStringList& arguments, const QString& name);
// Takes "--name yyyy-MM-dd"; an invalid date when it is not there. Throws UsageError for a bad date.
QDate TakeDateOption(QStringList& arguments, const QString& name);
bool TakeFlag(QStringList& arguments, const QString& name);

// One line on standard output.
void ToolPrint(const QString& text);

} // namespace ward::hospital
