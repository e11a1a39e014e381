/*
 * Puts a backslash before each backslash, percent and underscore and appends %, so the prefix a_b
 * becomes a\_b%.
 */
#include "startup/db/sqldialect.h"

namespace ward {

QString LikePrefixPattern(const QString& prefix) {
    QString escaped;
    escaped.reserve(prefix.size() + 1);
    for (QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

} // namespace ward
