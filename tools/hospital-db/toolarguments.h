#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace ward::hospital {

// Arguments that make no sense: the tool prints its usage.
class UsageError {};

// Takes "--name value" out of the arguments; the empty text when it is not there.
QString TakeOption(QStringList& arguments, const QString& name);
// Takes "--name yyyy-MM-dd"; an invalid date when it is not there. Throws ward::Error for a bad date.
QDate TakeDateOption(QStringList& arguments, const QString& name);
bool TakeFlag(QStringList& arguments, const QString& name);

// One line on standard output.
void ToolPrint(const QString& text);

} // namespace ward::hospital
