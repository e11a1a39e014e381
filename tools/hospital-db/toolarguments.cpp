/*
 * Command-line helpers that take options out of an argument list, shrinking it so anything left
 * can be refused as unknown, plus a line printer for standard output.
 */
#include "toolarguments.h"

#include <cstdio>

namespace ward::hospital {

QString TakeOption(QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0) return QString();
    if (at + 1 >= arguments.size()) throw UsageError(QStringLiteral("%1 wants a value.").arg(name));
    const QString value = arguments.at(at + 1);
    // Only the first occurrence is removed, so a repeated option stays behind and RefuseLeftovers
    // rejects it.
    arguments.remove(at, 2);
    return value;
}

QDate TakeDateOption(QStringList& arguments, const QString& name) {
    const QString text = TakeOption(arguments, name);
    // An empty value, as in "--from ''", counts the same as an absent option.
    if (text.isEmpty()) return QDate();
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw UsageError(QStringLiteral("%1 wants a date as yyyy-mm-dd, not \"%2\".").arg(name, text.left(40)));
    return date;
}

void RefuseLeftovers(const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    const QString first = arguments.first().left(60);
    throw UsageError(first.startsWith(u'-') ? QStringLiteral("Unknown option %1.").arg(first)
                                             : QStringLiteral("Unexpected argument \"%1\".").arg(first));
}

// Removes every copy, so a repeated flag is accepted.
bool TakeFlag(QStringList& arguments, const QString& name) { return arguments.removeAll(name) > 0; }

void ToolPrint(const QString& text) { std::fputs((text + u'\n').toUtf8().constData(), stdout); }

} // namespace ward::hospital
